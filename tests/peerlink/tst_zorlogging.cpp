// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// What the library's logging categories show: the link's connections and closes, every
// line in and out at debug with only a preview of its payload, each kind of dropped
// input at info at most once a second, the command manager's work, and nothing below
// warning by default.

#include "FakePLK.h"
#include "../TestPorts.h"

#include "IZORCommand.h"
#include "PLKMessageAcceptor.h"
#include "ZORCommandMgr.h"
#include "ZORLogging.h"
#include "ZORPLKChatClient.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <thread>

namespace {

struct Message
{
    QtMsgType type;
    QString category;
    QString text;
};

QList<Message> g_messages;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const QString category = QString::fromLatin1(context.category);
    if (category.startsWith(QLatin1String("zor4.")))
        g_messages.append({ type, category, text });
}

// The captured messages of a category that contain every one of `parts`.
QList<Message> find(const QString &category, const QStringList &parts, QtMsgType type = QtInfoMsg)
{
    QList<Message> found;
    for (const Message &m : qAsConst(g_messages)) {
        bool all = m.category == category && m.type == type;
        for (const QString &part : parts)
            all = all && m.text.contains(part);
        if (all)
            found.append(m);
    }
    return found;
}

QString dump()
{
    QStringList lines;
    for (const Message &m : qAsConst(g_messages))
        lines << m.category + QLatin1Char(' ') + QString::number(m.type) + QLatin1Char(' ')
                + m.text;
    return lines.join(QLatin1Char('\n'));
}

ZORPLKChatClient &client() { return ZORPLKChatClient::GetInstance(); }

constexpr int Handled = 20001;

class NoopCommand : public IZORCommand
{
public:
    explicit NoopCommand(const QString &name)
        : IZORCommand(name)
    {
    }
    void execute(const ZORCommandParam &) override { ++runs; }
    int runs = 0;
};

} // namespace

class tst_ZORLogging : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectAndClose_data();
    void connectAndClose();
    void refusedConnection();
    void linesInAndOutAtDebug();
    void previewsEscapeWhatCouldForgeALine();
    void escapedText_data();
    void escapedText();
    void previewCutsOnlyALongerPayload_data();
    void previewCutsOnlyALongerPayload();
    void inLineSaysWhereTheLineWent_data();
    void inLineSaysWhereTheLineWent();
    void dropReasons_data();
    void dropReasons();
    void dropsOfAFloodAreRateLimitedAndCounted();
    void heldBackDropsAreToldWhenTheirSecondIsOver();
    void heldBackDropsAreToldAtTheLinksEnd_data();
    void heldBackDropsAreToldAtTheLinksEnd();
    void heldBackDropsAreToldWhenTheApplicationQuits();
    void heldBackDropsAreToldByTheTimerAndAtDestruction();
    void heldBackDropDueSoonerIsToldFirst();
    void linesOfAReplacedConnectionAreReported();
    void rateLimitPerReason_data();
    void rateLimitPerReason();
    void commands();
    void nothingBelowWarningByDefault();

private:
    void connectTo(FakePLK &plk);
};

namespace {

// The drops that the reports of a reason add up to, and their bytes.
struct DropTotal
{
    qint64 drops = 0;
    qint64 bytes = 0;
};

DropTotal dropTotal(const QString &reason)
{
    DropTotal total;
    for (const Message &m : find("zor4.link", { "dropped", reason })) {
        const QStringList words = m.text.split(QLatin1Char(' '));
        total.bytes += words.at(1).toLongLong();
        total.drops += words.at(4).toLongLong();
    }
    return total;
}

QByteArray unhandledLines(int count)
{
    QByteArray bytes;
    for (int i = 1; i <= count; ++i)
        bytes += ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(4242, true, i, "abc"));
    return bytes;
}

constexpr qint64 UnhandledPacketBytes = 82; // of "4242:^_^:1:^_^:1:^_^:abc"

} // namespace

void tst_ZORLogging::initTestCase() { qInstallMessageHandler(capture); }

void tst_ZORLogging::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("zor4.*=true"));
    client().factoryCenter().Register(EnMessageFromPLKCategory(Handled),
        std::make_shared<CallbackCreator>([](const QString &, quint64) {}));
    g_messages.clear();
}

void tst_ZORLogging::cleanup()
{
    client().factoryCenter().Clear();
    client().stop();
    QTRY_VERIFY(!client().isConnect());
    QLoggingCategory::setFilterRules(QString());
}

void tst_ZORLogging::connectTo(FakePLK &plk)
{
    client().start(plk.port());
    QVERIFY(client().isConnect());
    QVERIFY(plk.waitForPeer());
}

void tst_ZORLogging::connectAndClose_data()
{
    QTest::addColumn<bool>("peerCloses");
    QTest::addColumn<QString>("reason");
    QTest::newRow("PLK closes") << true << "The remote host closed the connection";
    QTest::newRow("host stops") << false << "stopped by the host";
}

void tst_ZORLogging::connectAndClose()
{
    QFETCH(bool, peerCloses);
    QFETCH(QString, reason);
    FakePLK plk;
    const QString address = QStringLiteral("127.0.0.1:%1").arg(plk.port());
    connectTo(plk);
    QCOMPARE(find("zor4.link", { "connecting to " + address }).size(), 1);
    QCOMPARE(find("zor4.link", { "connected to " + address }).size(), 1);

    if (peerCloses)
        plk.closePeer();
    else
        client().stop();
    QTRY_VERIFY(!client().isConnect());
    QTRY_COMPARE(find("zor4.link", { "closed:", reason }).size(), 1);

    // The next start says that it reconnects.
    g_messages.clear();
    connectTo(plk);
    QCOMPARE(find("zor4.link", { "reconnecting to " + address }).size(), 1);
}

void tst_ZORLogging::refusedConnection()
{
    // Held bound, never listening: a port that a closed listener released could meet
    // the connect's own source port (TCP's simultaneous open), which reads as "met
    // itself", not as refused.
    const RefusingPort refusing;
    const quint16 port = refusing.port();
    client().start(port);
    QVERIFY(!client().isConnect());
    QVERIFY2(
        find("zor4.link", { QStringLiteral("cannot connect to 127.0.0.1:%1").arg(port), "refused" })
                .size()
            == 1,
        qPrintable(dump()));
}

void tst_ZORLogging::linesInAndOutAtDebug()
{
    FakePLK plk;
    connectTo(plk);
    // A payload longer than the preview; its tail must never reach the log.
    const QString payload = QString(64, QLatin1Char('p')) + QStringLiteral("SECRET-TAIL");
    client().sendMessageToPLK(testMessage(10015, payload));
    QVERIFY(plk.waitForLines(1));
    plk.sendLine(Handled, true, 42, payload);
    QTRY_COMPARE(find("zor4.link", { "in: category 20001 flag 1 id 42" }, QtDebugMsg).size(), 1);

    const QList<Message> out = find("zor4.link", { "out: category 10015 flag 0 id" }, QtDebugMsg);
    QCOMPARE(out.size(), 1);
    for (const QString &text : { out[0].text, find("zor4.link", { "in:" }, QtDebugMsg)[0].text }) {
        QVERIFY2(text.contains("75 chars \"" + QString(64, QLatin1Char('p')) + "\"..."),
            qPrintable(text));
        QVERIFY2(!text.contains("SECRET"), qPrintable(text));
    }
    QVERIFY(!dump().contains("SECRET"));
}

// A payload that would print a line of its own, and control characters that a terminal
// or a log viewer acts on: every one is escaped in the lines in and out, and the
// quoted preview cannot be closed early.
void tst_ZORLogging::previewsEscapeWhatCouldForgeALine()
{
    FakePLK plk;
    connectTo(plk);
    const QString payload = QStringLiteral("a\nzor4.link: connection 1 closed: forged\r") + QChar(0)
        + QChar(0x1b) + QStringLiteral("[2J") + QChar(0x2028) + QStringLiteral("\" \\ end");
    const QString escaped = QStringLiteral(
        "a\\nzor4.link: connection 1 closed: forged\\r\\x00\\x1b[2J\\u2028\\\" \\\\ end");
    client().sendMessageToPLK(testMessage(10015, payload));
    QVERIFY(plk.waitForLines(1));
    QCOMPARE(ZORPLKMessageLine::parse(plk.lines[0])->payload, payload); // the wire is unchanged
    plk.sendLine(Handled, true, 42, payload);
    QTRY_COMPARE(find("zor4.link", { "in: category 20001" }, QtDebugMsg).size(), 1);
    const QList<Message> lines = find("zor4.link", { "out: category 10015" }, QtDebugMsg)
        + find("zor4.link", { "in: category 20001" }, QtDebugMsg);
    QCOMPARE(lines.size(), 2);
    for (const Message &m : lines) {
        QVERIFY2(
            m.text.contains(QStringLiteral("%1 chars \"%2\"").arg(payload.size()).arg(escaped)),
            qPrintable(m.text));
        for (const QChar c : m.text)
            QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x2028, qPrintable(m.text));
    }
    QVERIFY(find("zor4.link", { "closed: forged" }).isEmpty());
}

void tst_ZORLogging::escapedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain, non-ASCII kept")
        << QStringLiteral("C:/Pläne/日本 ok") << QStringLiteral("C:/Pläne/日本 ok");
    QTest::newRow("tab, DEL and C1") << QStringLiteral("a\tb") + QChar(0x7f) + QChar(0x85)
            + QChar(0x9b) << QStringLiteral("a\\tb\\x7f\\x85\\x9b");
    QTest::newRow("paragraph separator and bidi override") << QString(QChar(0x2029)) + QChar(0x202e)
            + QStringLiteral("txt") << QStringLiteral("\\u2029\\u202etxt");
    QTest::newRow("surrogate pair kept")
        << QStringLiteral("\U0001F600") << QStringLiteral("\U0001F600");
    QTest::newRow("unpaired surrogates") << QString(QChar(0xd83d)) + QStringLiteral("x")
            + QChar(0xde00) << QStringLiteral("\\ud83dx\\ude00");
    QTest::newRow("format character beyond the BMP")
        << QStringLiteral("\U000E0001") << QStringLiteral("\\udb40\\udc01");
}

void tst_ZORLogging::escapedText()
{
    QFETCH(QString, text);
    QTEST(zor4log::escapedText(text), "escaped");
}

void tst_ZORLogging::previewCutsOnlyALongerPayload_data()
{
    QTest::addColumn<int>("chars");
    QTest::addColumn<bool>("cut");
    QTest::newRow("63 chars") << 63 << false;
    QTest::newRow("64 chars: all of it, nothing cut") << 64 << false;
    QTest::newRow("65 chars") << 65 << true;
}

void tst_ZORLogging::previewCutsOnlyALongerPayload()
{
    QFETCH(int, chars);
    QFETCH(bool, cut);
    QCOMPARE(zor4log::payloadPreview(QString(chars, QLatin1Char('p'))),
        QStringLiteral("%1 chars \"%2\"%3")
            .arg(chars)
            .arg(QString(qMin(chars, 64), QLatin1Char('p')),
                cut ? QStringLiteral("...") : QString()));
}

void tst_ZORLogging::inLineSaysWhereTheLineWent_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<bool>("answer"); // flag "0" and the id of a waiting request
    QTest::addColumn<QString>("where");
    QTest::newRow("waiting acceptor") << 4242 << true << "to the acceptor awaiting id %1";
    QTest::newRow("handler") << Handled << false << "to a new handler of category 20001";
    QTest::newRow("no handler") << 4242 << false << "dropped, no handler for category 4242";
}

void tst_ZORLogging::inLineSaysWhereTheLineWent()
{
    QFETCH(int, category);
    QFETCH(bool, answer);
    QFETCH(QString, where);
    FakePLK plk;
    connectTo(plk);
    const auto acceptor = std::make_shared<PLKMessageAcceptor>();
    const quint64 id = client().sendMessageToPLK(testMessage(10015, "q"), acceptor);
    QVERIFY(plk.waitForLines(1));
    plk.sendLine(category, !answer, answer ? id : 99, "x");
    QTRY_COMPARE(find("zor4.link", { "in: category" }, QtDebugMsg).size(), 1);
    const QString text = find("zor4.link", { "in: category" }, QtDebugMsg)[0].text;
    QVERIFY2(text.endsWith("payload 1 chars \"x\": " + where.arg(id)), qPrintable(text));
}

void tst_ZORLogging::dropReasons_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("report");

    const QByteArray good =
        ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(Handled, true, 1, "x"));
    QTest::newRow("stray bytes") << QByteArray("0123456789") << "bytes outside a packet"
                                 << "dropped 10 bytes in 1 drop since";
    QTest::newRow("bad header") << QByteArray("PACKET_STARTabcdefgh")
                                << "start marker without a length"
                                << "dropped 12 bytes in 1 drop";
    // One byte longer than the packet: the end marker is not where the length points.
    QByteArray shifted = good;
    shifted.replace(12, 8, QByteArray::number(good.size() - 20 + 1).rightJustified(8, '0'));
    QTest::newRow("bad trailer") << (shifted + QByteArray(2, 'z'))
                                 << "packet without its end marker"
                                 << "dropped 12 bytes in 1 drop";
    // A dropped line counts its whole packet: 20 header bytes, the string's count of 4,
    // two bytes a character and the end marker's 10.
    QTest::newRow("malformed line")
        << ZORPLKPacketCodec::encode("only:^_^:two") << "line without four fields"
        << "dropped 58 bytes in 1 packet since the last report: line "
           "without four fields";
    QTest::newRow("five fields") << ZORPLKPacketCodec::encode("7:^_^:1:^_^:9:^_^:a:^_^:b")
                                 << "line without four fields"
                                 << "dropped 84 bytes in 1 packet since the last report: line "
                                    "without four fields (the last: category 7 id 9)";
    QTest::newRow("no handler") << ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(
        4242, true, 1, "abc")) << "line without a handler"
                                << "dropped 82 bytes in 1 packet since the last report: line "
                                   "without a handler (the last: category 4242 id 1)";
}

void tst_ZORLogging::dropReasons()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QFETCH(QString, report);
    FakePLK plk;
    connectTo(plk);
    int delivered = 0;
    client().factoryCenter().Register(EnMessageFromPLKCategory(Handled),
        std::make_shared<CallbackCreator>([&](const QString &, quint64) { ++delivered; }));
    // A good line after the bad bytes shows when they have been dealt with.
    plk.send(bytes + ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(Handled, true, 1, "x")));
    QTRY_VERIFY(delivered >= 1);
    const QList<Message> drops = find("zor4.link", { "dropped", reason });
    QVERIFY2(drops.size() == 1, qPrintable(dump()));
    QVERIFY2(drops[0].text.startsWith(report), qPrintable(drops[0].text));
}

void tst_ZORLogging::dropsOfAFloodAreRateLimitedAndCounted()
{
    FakePLK plk;
    connectTo(plk);
    constexpr int Flood = 500;
    plk.send(QByteArray("PACKET_STARTabcdefgh").repeated(Flood));
    QTest::qWait(200);
    // Far fewer lines than drops: the first at once, the rest held for a second.
    QTRY_VERIFY(!find("zor4.link", { "start marker without a length" }).isEmpty());
    QVERIFY(find("zor4.link", { "start marker without a length" }).size() <= 2);
    // Nothing is lost from the count: the close tells what was still untold.
    client().stop();
    QTRY_VERIFY(!client().isConnect());
    const DropTotal total = dropTotal("start marker without a length");
    QCOMPARE(total.drops, qint64(Flood));
    QCOMPARE(total.bytes, qint64(Flood) * 12);
}

// Three lines in one burst: the first drop is told at once, the other two when the
// second is over, although nothing follows them.
void tst_ZORLogging::heldBackDropsAreToldWhenTheirSecondIsOver()
{
    FakePLK plk;
    connectTo(plk);
    plk.send(unhandledLines(3));
    QTRY_COMPARE(dropTotal("line without a handler").drops, qint64(1));
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(dropTotal("line without a handler").drops, qint64(3), 5000);
    QVERIFY2(clock.elapsed() >= 500, QByteArray::number(clock.elapsed()));
    const QList<Message> reports = find("zor4.link", { "line without a handler" });
    QCOMPARE(reports.size(), 2);
    QVERIFY2(reports[1].text.startsWith("dropped 164 bytes in 2 packets since the last report"),
        qPrintable(reports[1].text));
    QVERIFY2(
        reports[1].text.endsWith("(the last: category 4242 id 3)"), qPrintable(reports[1].text));
}

void tst_ZORLogging::heldBackDropsAreToldAtTheLinksEnd_data()
{
    QTest::addColumn<bool>("peerCloses");
    QTest::newRow("PLK closes") << true;
    QTest::newRow("host stops") << false;
}

void tst_ZORLogging::heldBackDropsAreToldAtTheLinksEnd()
{
    QFETCH(bool, peerCloses);
    FakePLK plk;
    connectTo(plk);
    plk.send(unhandledLines(3));
    QTRY_COMPARE(dropTotal("line without a handler").drops, qint64(1));
    QTRY_COMPARE(find("zor4.link", { "in: category 4242 flag 1 id 3" }, QtDebugMsg).size(), 1);
    if (peerCloses)
        plk.closePeer();
    else
        client().stop();
    QTRY_VERIFY_WITH_TIMEOUT(!client().isConnect(), 500);
    // Told with the close, not a second later.
    QCOMPARE(dropTotal("line without a handler").drops, qint64(3));
    QCOMPARE(dropTotal("line without a handler").bytes, 3 * UnhandledPacketBytes);
}

void tst_ZORLogging::heldBackDropsAreToldWhenTheApplicationQuits()
{
    FakePLK plk;
    connectTo(plk);
    plk.send(unhandledLines(3));
    QTRY_COMPARE(find("zor4.link", { "in: category 4242 flag 1 id 3" }, QtDebugMsg).size(), 1);
    QCOMPARE(dropTotal("line without a handler").drops, qint64(1));
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QTimer guard; // should the quit end nothing, exec() would never return
    guard.setSingleShot(true);
    connect(
        &guard, &QTimer::timeout, QCoreApplication::instance(), [] { QCoreApplication::exit(1); });
    guard.start(30000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(dropTotal("line without a handler").drops, qint64(3));
}

// The log on its own: what is held back is told once its second is over, by its timer,
// and what is still held back when it goes, by its destruction.
void tst_ZORLogging::heldBackDropsAreToldByTheTimerAndAtDestruction()
{
    using zor4log::DropLog;
    const auto lines = [] { return find("zor4.link", { "dropped" }); };
    {
        DropLog log;
        log.note(DropLog::StrayBytes, 3);
        log.note(DropLog::StrayBytes, 4);
        QCOMPARE(lines().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 2, 5000);
        QVERIFY2(
            lines().last().text.startsWith("dropped 4 bytes in 1 drop since"), qPrintable(dump()));
        log.note(DropLog::StrayBytes, 5);
        QCOMPARE(lines().size(), 2);
    }
    QCOMPARE(lines().size(), 3);
    QVERIFY2(lines().last().text.startsWith("dropped 5 bytes in 1 drop since"), qPrintable(dump()));
}

// Two reasons held back: the one whose second ends sooner is told then, not when the
// other's ends, although the timer was already running for the other.
void tst_ZORLogging::heldBackDropDueSoonerIsToldFirst()
{
    using zor4log::DropLog;
    const auto reports = [](DropLog::Reason r) {
        return find("zor4.link", { QString::fromLatin1(DropLog::reasonText(r)) }).size();
    };
    DropLog log;
    log.note(DropLog::StrayBytes, 1); // told; its second ends at about 1000 ms
    QTest::qWait(700);
    log.note(DropLog::BadHeader, 12); // told; its second ends at about 1700 ms
    log.note(DropLog::BadHeader, 12); // held back: the timer runs to 1700 ms
    log.note(DropLog::StrayBytes, 2); // held back, due sooner
    QTRY_COMPARE_WITH_TIMEOUT(reports(DropLog::StrayBytes), 2, 5000);
    QCOMPARE(reports(DropLog::BadHeader), 1);
    QTRY_COMPARE_WITH_TIMEOUT(reports(DropLog::BadHeader), 2, 5000);
}

// A line's receiver connects elsewhere: the lines that came with it on the old
// connection are not delivered, and the drop report counts their bytes.
void tst_ZORLogging::linesOfAReplacedConnectionAreReported()
{
    FakePLK first;
    FakePLK second;
    connectTo(first);
    int delivered = 0;
    client().factoryCenter().Register(EnMessageFromPLKCategory(Handled),
        std::make_shared<CallbackCreator>([&](const QString &, quint64) {
            if (++delivered == 1)
                client().start(second.port());
        }));
    QByteArray lines;
    for (int id = 1; id <= 3; ++id)
        lines += ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(Handled, true, id, "abc"));
    first.send(lines);
    QTRY_COMPARE(delivered, 1);
    QVERIFY(client().isConnect());
    QVERIFY(second.waitForPeer());
    QTest::qWait(100);
    QCOMPARE(delivered, 1);
    const DropTotal total = dropTotal("line of a replaced connection");
    QVERIFY2(total.drops == 1, qPrintable(dump()));
    QCOMPARE(total.bytes, qint64(lines.size() / 3 * 2));
}

void tst_ZORLogging::rateLimitPerReason_data()
{
    using zor4log::DropLog;
    QTest::addColumn<int>("reason");
    for (int reason = 0; reason < DropLog::ReasonCount; ++reason)
        QTest::newRow(DropLog::reasonText(DropLog::Reason(reason))) << reason;
}

// Each reason has its own second, and a report says how many drops and bytes it counts.
void tst_ZORLogging::rateLimitPerReason()
{
    using zor4log::DropLog;
    QFETCH(int, reason);
    const auto why = DropLog::Reason(reason);
    const auto other = DropLog::Reason((reason + 1) % DropLog::ReasonCount);
    const auto reports = [](DropLog::Reason r) {
        return find("zor4.link", { QString::fromLatin1(DropLog::reasonText(r)) });
    };
    // The numbers a report gives, whatever its wording.
    const auto counts = [](const Message &report) {
        QList<qint64> numbers;
        const QStringList words =
            report.text.split(QRegularExpression("[^0-9]+"), Qt::SkipEmptyParts);
        for (const QString &word : words)
            numbers << word.toLongLong();
        return numbers;
    };
    DropLog log;
    log.noteAt(why, 5, 10000);
    QCOMPARE(reports(why).size(), 1); // the first drop at once
    QVERIFY2(counts(reports(why).last()).contains(5), qPrintable(dump()));
    for (int t = 1; t < 100; ++t)
        log.noteAt(why, 3, 10000 + t * 9);
    log.noteAt(other, 12, 10500); // another reason has its own second
    QCOMPARE(reports(other).size(), 1);
    QCOMPARE(reports(why).size(), 1);
    log.noteAt(why, 3, 10999);
    QCOMPARE(reports(why).size(), 1);
    log.noteAt(why, 3, 11000); // a second after the last report
    QCOMPARE(reports(why).size(), 2);
    QVERIFY2(counts(reports(why).last()).contains(101), qPrintable(dump()));
    QVERIFY2(counts(reports(why).last()).contains(303), qPrintable(dump()));
    log.flush(); // nothing untold
    QCOMPARE(reports(why).size(), 2);
    log.noteAt(why, 7, 11001);
    log.flush(); // the link's end tells what the second held back
    QCOMPARE(reports(why).size(), 3);
    QVERIFY2(counts(reports(why).last()).contains(7), qPrintable(dump()));
    QCOMPARE(reports(other).size(), 1);
}

void tst_ZORLogging::commands()
{
    ZORCommandMgr &manager = ZORCommandMgr::getInstance();
    auto *first = new NoopCommand(QStringLiteral("log.cmd"));
    auto *second = new NoopCommand(QStringLiteral("log.cmd"));
    manager.registerCommand(first);
    manager.registerCommand(second);
    delete first; // forgotten by the manager when replaced
    manager.sendCommand(QStringLiteral("log.cmd"));
    manager.postCommand(QStringLiteral("log.cmd"), 0);
    manager.postCommand(QStringLiteral("log.cmd"), 5);

    const auto count = [](const QString &text, QtMsgType type) {
        int n = 0;
        for (const Message &m : qAsConst(g_messages))
            n += m.category == QLatin1String("zor4.commands") && m.type == type && m.text == text;
        return n;
    };
    // A post from another thread is logged when it is made, before anything runs.
    std::thread poster([&manager] {
        manager.postCommand(QStringLiteral("log.cmd"), 0);
        manager.postCommand(QStringLiteral("log.cmd"), 5);
    });
    poster.join();
    QCOMPARE(count("posted log.cmd from another thread", QtDebugMsg), 1);
    QCOMPARE(count("posted log.cmd from another thread to run in 5 ms", QtDebugMsg), 1);
    QCOMPARE(second->runs, 1);
    QTRY_COMPARE(second->runs, 5);

    // Due once its name has gone: said so, not posted again.
    manager.postCommand(QStringLiteral("log.cmd"), 5);
    manager.sendCommand(QStringLiteral("log.none"));
    manager.unRegisterCommand(QStringLiteral("log.cmd"));
    QTRY_COMPARE(
        count("delayed log.cmd is due, but no command is named so: dropped", QtInfoMsg), 1);

    QCOMPARE(count("registered log.cmd", QtDebugMsg), 1);
    QCOMPARE(count("registered log.cmd replacing another command", QtDebugMsg), 1);
    QCOMPARE(count("running log.cmd", QtDebugMsg), 1);
    // A delayed post's two lines: posted to run in N ms, then its run; never a second
    // "posted".
    QCOMPARE(count("posted log.cmd", QtDebugMsg), 1);
    QCOMPARE(count("posted log.cmd to run in 5 ms", QtDebugMsg), 2);
    QCOMPARE(count("running posted log.cmd", QtDebugMsg), 2);
    QCOMPARE(count("running log.cmd, delayed 5 ms", QtDebugMsg), 2);
    QCOMPARE(count("send: no command named log.none", QtInfoMsg), 1);
    QCOMPARE(count("unregistered log.cmd", QtDebugMsg), 1);
}

void tst_ZORLogging::nothingBelowWarningByDefault()
{
    QLoggingCategory::setFilterRules(QString());
    FakePLK plk;
    connectTo(plk);
    client().sendMessageToPLK(testMessage(10015, "x"));
    plk.send("stray" + ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(4242, true, 1, "x")));
    QTest::qWait(100);
    client().stop();
    ZORCommandMgr::getInstance().sendCommand(QStringLiteral("log.none"));
    QVERIFY2(g_messages.isEmpty(), qPrintable(dump()));
}

QTEST_GUILESS_MAIN(tst_ZORLogging)
#include "tst_zorlogging.moc"
