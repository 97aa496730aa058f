// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The recorder of plk-peer --proxy, without sockets: the bytes of a conversation go
// in as the proxy sees them, and the scenario that comes out must parse and, played
// against the same host lines, send PLK's bytes exactly as they were.

#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"
#include "proxy/Recorder.h"
#include "script/ScriptParser.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

using Direction = plkpeer::Printer::Direction;

// One write as the proxy would read it. It need not end on a packet boundary: one chunk may hold
// several packets, and one packet may be cut across two chunks.
struct Chunk
{
    bool fromHost = false;
    QByteArray bytes;
    // A chunk with this set carries no bytes and is not fed: recordsPlkSide() ends the session
    // there and connects the next host.
    bool nextHost = false; // the host closes here, and the next one connects
};
using Conversation = QVector<Chunk>;

QByteArray packet(const QString &line) { return ZORPLKPacketCodec::encode(line); }

QByteArray lineOf(int category, bool flag, quint64 id, const QString &payload)
{
    return packet(ZORPLKMessageLine::compose(category, flag, id, payload));
}

Chunk host(const QByteArray &bytes) { return { true, bytes }; }
Chunk plk(const QByteArray &bytes) { return { false, bytes }; }
Chunk nextHost() { return { true, {}, true }; }

// Feeds the recorder as the proxy does: each direction's bytes, then what its own
// decoder makes of them.
class Feeder
{
public:
    // The recorder is held by reference and must outlive the feeder. The drop handlers capture
    // this, so a Feeder has to stay where it was made.
    explicit Feeder(plkpeer::Recorder &recorder)
        : m_recorder(recorder)
    {
        // Each direction has its own decoder, because the unfinished bytes of one side must not
        // run into those of the other.
        for (auto *codec : { &m_host, &m_plk }) {
            codec->setKeepPackets(true);
            const Direction direction =
                codec == &m_host ? Direction::HostToPlk : Direction::PlkToHost;
            // The direction is captured by value: it is a new constant on each round of the loop,
            // and a reference to it would dangle afterwards.
            codec->setDropHandler([this, direction](int bytes, ZORPLKPacketCodec::Drop reason) {
                m_recorder.dropped(direction, bytes, reason);
            });
        }
    }

    // The recorder gets the raw bytes before the decoder does, so by the time it hears of a line
    // or a drop it has already seen the bytes behind it.
    void feed(const Chunk &chunk)
    {
        const Direction direction = chunk.fromHost ? Direction::HostToPlk : Direction::PlkToHost;
        ZORPLKPacketCodec &codec = chunk.fromHost ? m_host : m_plk;
        m_recorder.bytes(direction, chunk.bytes);
        // Appends one entry per byte of the chunk, each holding the count of host lines so far:
        // four bytes sent after one host line add 1, 1, 1, 1.
        if (!chunk.fromHost)
            plkOrder.insert(plkOrder.size(), chunk.bytes.size(), hostLines.size());
        codec.append(chunk.bytes);
        // A chunk may complete no line, one or several, and the rest waits in the decoder for the
        // next chunk.
        while (const auto line = codec.takeLine()) {
            m_recorder.line(direction, *line, codec.lastPacket());
            if (chunk.fromHost) {
                // A host line that does not parse, such as x:^_^:y in the last row, is not
                // counted. The scenario has no expect for it, so counting it would make the replay
                // report an unexpected line.
                if (const auto parsed = ZORPLKMessageLine::parse(*line))
                    hostLines.append(*parsed);
            }
        }
    }

    QVector<ZORPLKMessageLine> hostLines;
    // For each byte PLK sent, how many host lines had come before it.
    QVector<int> plkOrder;

private:
    plkpeer::Recorder &m_recorder;
    ZORPLKPacketCodec m_host;
    ZORPLKPacketCodec m_plk;
};

bool matches(const plkpeer::Step &step, const ZORPLKMessageLine &line)
{
    // Flag and id count only when the step asks for them. The category is compared in every case.
    if (step.category != line.category || (step.checkFlag && step.flag != line.flag)
        || (step.checkId && step.id != line.id))
        return false;
    if (step.match == plkpeer::Step::PayloadMatch::Exact)
        return step.payload == line.payload;
    // The match is a search, not a match of the whole payload, so a pattern that must cover all of
    // it needs its own ^ and $.
    if (step.match == plkpeer::Step::PayloadMatch::Regex)
        return step.pattern.match(line.payload).hasMatch();
    return true;
}

// What plk-peer --script sends when each expect takes the next host line, and for
// each byte, how many host lines were expected before it.
QByteArray replay(const QVector<plkpeer::Step> &steps, const QVector<ZORPLKMessageLine> &hostLines,
    QVector<int> *order, QString *failure)
{
    // next counts the host lines consumed so far, last is the newest of them and named holds those
    // whose expect has a label. These three are enough to rebuild the replies, which carry neither
    // category nor id in the script.
    QByteArray sent;
    order->clear();
    int next = 0;
    ZORPLKMessageLine last;
    QHash<QString, ZORPLKMessageLine> named;
    for (const plkpeer::Step &step : steps) {
        switch (step.kind) {
        case plkpeer::Step::Kind::Expect:
            // Stops at the first mismatch, since each later expect would be compared with the
            // wrong host line. What was sent so far is returned beside the failure text.
            if (next >= hostLines.size() || !matches(step, hostLines.at(next))) {
                *failure = QStringLiteral("line %1 does not match: %2")
                               .arg(step.lineNumber)
                               .arg(step.source);
                return sent;
            }
            last = hostLines.at(next++);
            if (!step.label.isEmpty())
                named.insert(step.label, last);
            break;
        case plkpeer::Step::Kind::Request:
            sent += lineOf(step.category, true, step.id, step.payload);
            break;
        case plkpeer::Step::Kind::Notify:
            sent += lineOf(step.category, false, 0, step.payload);
            break;
        // A reply takes category and id from the last expected host line and clears the flag.
        // ScriptParser refuses a reply before any expect, so last is set by then.
        case plkpeer::Step::Kind::Reply:
            sent += lineOf(last.category, false, last.id, step.payload);
            break;
        case plkpeer::Step::Kind::ReplyTo: {
            // value() would give a default line for an unknown label, but the parser accepts a
            // reply-to only after the expect that gives its label.
            const ZORPLKMessageLine to = named.value(step.label);
            sent += lineOf(to.category, false, to.id, step.payload);
            break;
        }
        // The payload is the complete line, framed but not composed, so its fields go out as
        // written even where they answer nothing.
        case plkpeer::Step::Kind::SendLine:
            sent += packet(step.payload);
            break;
        // Raw bytes get no frame here: broken and partial packets have to pass through unchanged.
        case plkpeer::Step::Kind::Raw:
            sent += step.bytes;
            break;
        // Steps such as wait, close and expect-disconnect neither send bytes nor take a host line.
        default:
            break;
        }
        // Brings order up to one entry per byte in sent. If a step grew sent from 40 to 45 bytes
        // with two lines expected, five entries of 2 are added; an expect adds none.
        order->insert(order->size(), sent.size() - order->size(), next);
    }
    // An expect missing from the recording shows up here, as a host line that nothing took.
    if (next != hostLines.size())
        *failure = QStringLiteral("%1 host lines were not expected").arg(hostLines.size() - next);
    return sent;
}

// Nothing is trimmed, so the comparison with the expected steps also covers blanks at the end of a
// payload.
QStringList stepLines(const QString &scenario)
{
    QStringList lines;
    for (const QString &line : scenario.split(QLatin1Char('\n')))
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            lines << line;
    return lines;
}

} // namespace

// Needed for the Conversation column and its QFETCH. It stands outside the unnamed namespace
// because the macro specialises a Qt template.
Q_DECLARE_METATYPE(Conversation)

class tst_Recorder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name plus _data, and runs the test once for
    // each row that one adds.
    void recordsPlkSide_data();
    void recordsPlkSide();
    void timing();
};

void tst_Recorder::recordsPlkSide_data()
{
    QTest::addColumn<Conversation>("conversation");
    QTest::addColumn<bool>("hostClosedFirst");
    QTest::addColumn<QStringList>("expected"); // the steps, comments left out; empty: any

    // The label h1 is made from the host's id 1. That id is not checked on replay, while id=7 is:
    // PLK chose it in its own request, and the replay sends the same one.
    QTest::newRow("demo: PLK asks back, then answers the last request")
        << Conversation { host(lineOf(10021, false, 1, "0;Demo tower")),
               plk(lineOf(20001, true, 7, "{\"ask\":\"floors\"}")),
               plk(lineOf(10021, false, 1, "ok")), host(lineOf(10032, true, 7, "0;3 floors")) }
        << true
        << QStringList { "expect 10021 flag=0 as=h1 payload=0;Demo tower",
               "request 20001 7 {\"ask\":\"floors\"}", "reply ok",
               "expect 10032 flag=1 id=7 payload=0;3 floors", "expect-disconnect" };
    // Both host lines arrive in one chunk before PLK answers. The second is then the last one
    // expected, so a plain reply fits it, while the first can only be reached by its label.
    QTest::newRow("an answer to an earlier request goes by name; notifications have no id")
        << Conversation { host(
                              lineOf(10021, false, 1, "first") + lineOf(10035, false, 2, "second")),
               plk(lineOf(10021, false, 1, "to the first")), plk(lineOf(20002, false, 0, "")),
               plk(lineOf(10035, false, 2, "to=the second")) }
        << false
        << QStringList { "expect 10021 flag=0 as=h1 payload=first",
               "expect 10035 flag=0 as=h2 payload=second", "reply-to h1 to the first",
               "notify 20002", "reply to=the second", "close" };
    // A label may be given once in a whole script, so the second line with id 1 becomes h1.2 and
    // the second host's labels start with s2-. PLK's answer to id 1 goes to the newer line, h1.2.
    QTest::newRow("labels are unique across hosts and repeated ids")
        << Conversation { host(lineOf(10021, false, 1, "a")), host(lineOf(10021, false, 1, "b")),
               host(lineOf(10035, false, 2, "c")), plk(lineOf(10021, false, 1, "to b")), nextHost(),
               host(lineOf(10021, false, 1, "d")), host(lineOf(10035, false, 2, "e")),
               plk(lineOf(10021, false, 1, "to d")) }
        << true
        << QStringList { "expect 10021 flag=0 as=h1 payload=a",
               "expect 10021 flag=0 as=h1.2 payload=b", "expect 10035 flag=0 as=h2 payload=c",
               "reply-to h1.2 to b", "expect-disconnect", "expect 10021 flag=0 as=s2-h1 payload=d",
               "expect 10035 flag=0 as=s2-h2 payload=e", "reply-to s2-h1 to d",
               "expect-disconnect" };
    // Each of the three fails differently: 10099 is not the category of request 1, no request had
    // id 5, and the parser refuses a request with id 0. Only sendline can carry them.
    QTest::newRow("answers the language cannot tie to a request go as sent")
        << Conversation { host(lineOf(10021, false, 1, "q")), plk(lineOf(10099, false, 1, "x")),
               plk(lineOf(10021, false, 5, "unasked")), plk(lineOf(1, true, 0, "id 0")) }
        << true
        << QStringList { "expect 10021 flag=0 as=h1 payload=q", "sendline 10099:^_^:0:^_^:1:^_^:x",
               "sendline 10021:^_^:0:^_^:5:^_^:unasked", "sendline 1:^_^:1:^_^:0:^_^:id 0",
               "expect-disconnect" };
    // No steps are listed, so only the replayed bytes and their order count. The packet cut at
    // byte 15 breaks inside its size, after the 12 bytes of PACKET_START and three digits. A flag
    // written as true would come back as 1 if composed anew, and a payload with a line break or
    // leading blanks does not survive as a plain notify.
    QTest::newRow("PLK's hostile bytes are replayed byte for byte") << Conversation {
        host(lineOf(10021, false, 1, "q")),
        plk("junk\"\\" + QByteArray("PACKET_STARTnotdigit") + QByteArray::fromHex("00ff10")
            + lineOf(20001, true, 3, "a")),
        plk(lineOf(20001, true, 4, "split").left(15)), plk(lineOf(20001, true, 4, "split").mid(15)),
        plk(packet("two:^_^:fields") + packet("1:^_^:true:^_^:9:^_^:lenient flag")),
        plk(lineOf(20002, false, 0, "line\nbreak") + lineOf(20002, false, 0, "  blanks")
            + lineOf(10021, false, 1, "tab\tin an answer")),
        plk("PACKET_START00000004" + QByteArray::fromHex("0000")),
        plk(QByteArray("PACKET_START000000"))
    } << false << QStringList();
    // The size 78 is 4 bytes of string length, 64 bytes for 32 UTF-16 units (0x40, shown as @) and
    // 10 for PACKET_END. The cut at 26 leaves 20 bytes of header, the length and one unit, the
    // digit 2. Held back until the end of the session, these bytes would come after the second
    // expect.
    QTest::newRow("PLK's unfinished packet stands before the host lines after it")
        << Conversation { host(lineOf(10021, false, 1, "q")),
               plk(lineOf(20001, true, 3, "never ends").left(26)),
               host(lineOf(10015, false, 2, "1")) }
        << true
        << QStringList { "expect 10021 flag=0 as=h1 payload=q",
               "raw \"PACKET_START00000078\\x00\\x00\\x00@\\x002\"",
               "expect 10015 flag=0 as=h2 payload=1", "expect-disconnect" };
    // QDataStream's form of a null string is the length ff ff ff ff with no text, hence the size
    // 14: 4 bytes and PACKET_END. packet"" frames the empty string, so the null one has to be
    // spelled out in bytes.
    QTest::newRow("PLK's null string is not the empty line")
        << Conversation { host(lineOf(10021, false, 1, "q")), plk(packet(QString())),
               plk(packet(QString(QLatin1String("")))) }
        << false
        << QStringList { "expect 10021 flag=0 as=h1 payload=q",
               "raw \"PACKET_START00000014\\xff\\xff\\xff\\xffPACKET_END\"", "raw packet\"\"",
               "close" };
    // Written after payload= this text would be refused, as the parser takes within= and as= there
    // for misplaced clauses. Escaping the = hides them, and ^ and $ keep the match exact.
    QTest::newRow("a host payload that reads as a clause is matched by a pattern")
        << Conversation { host(lineOf(10003, false, 1, "0;done within=2000 as=x")) } << true
        << QStringList { "expect 10003 flag=0 as=h1 payload~^0\\;done within\\=2000 as\\=x$",
               "expect-disconnect" };
    // A line break would end the step's line, so it becomes \x{0a} in a pattern, with the other
    // special characters escaped. Blanks at either end need no pattern: payload= keeps them.
    QTest::newRow("host lines with control characters are matched exactly")
        << Conversation { host(lineOf(10003, false, 1, "a\nb.c*(d)\r")),
               host(lineOf(10003, false, 2, " lead and trail ")),
               host("stray" + packet("x:^_^:y")) }
        << true
        << QStringList { "expect 10003 flag=0 as=h1 payload~^a\\x{0a}b\\.c\\*\\(d\\)\\x{0d}$",
               "expect 10003 flag=0 as=h2 payload= lead and trail ", "expect-disconnect" };
}

void tst_Recorder::recordsPlkSide()
{
    QFETCH(Conversation, conversation);
    QFETCH(bool, hostClosedFirst);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("recorded.scenario"));
    plkpeer::Recorder recorder;
    QString error;
    QVERIFY2(recorder.open(path, &error), qPrintable(error));
    recorder.hostConnected(QStringLiteral("127.0.0.1:1"));
    Feeder feeder(recorder);
    QByteArray plkSent;
    for (const Chunk &chunk : conversation) {
        if (chunk.nextHost) {
            // The feeder carries on with the same decoders and counts, since the replay also runs
            // through the whole script in one go.
            recorder.sessionEnded(true);
            recorder.hostConnected(QStringLiteral("127.0.0.1:2"));
            continue;
        }
        feeder.feed(chunk);
        if (!chunk.fromHost)
            plkSent += chunk.bytes;
    }
    recorder.sessionEnded(hostClosedFirst);

    // Written as it goes: the file is complete before the recorder is gone.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString scenario = QString::fromUtf8(file.readAll());
    // Only rows that list their steps are compared as text. The checks below hold for every row.
    if (!expected.isEmpty())
        QVERIFY2(stepLines(scenario) == expected, qPrintable(scenario));
    const auto parsed = plkpeer::ScriptParser::parse(scenario);
    QVERIFY2(parsed.ok(),
        qPrintable(QStringLiteral("%1: %2\n%3").arg(parsed.errorLine).arg(parsed.error, scenario)));
    QString failure;
    QVector<int> order;
    const QByteArray replayed = replay(parsed.steps, feeder.hostLines, &order, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure + QLatin1Char('\n') + scenario));
    // Both sides are shown in hex because the bytes may hold zeros and control characters.
    QVERIFY2(replayed == plkSent,
        qPrintable(QStringLiteral("replayed %1\nsent     %2\n%3")
                       .arg(QString::fromLatin1(replayed.toHex()),
                           QString::fromLatin1(plkSent.toHex()), scenario)));
    // PLK's bytes reach the host between the same host lines as they did: a step
    // placed after a host line that came later would wait for a host that has gone.
    QCOMPARE(order, feeder.plkOrder);
    // The side that closed first decides the last step: the replay waits for the host to go, or
    // closes by itself.
    QCOMPARE(parsed.steps.constLast().kind,
        hostClosedFirst ? plkpeer::Step::Kind::ExpectDisconnect : plkpeer::Step::Kind::Close);
}

// PLK's pauses become waits only when asked for, and a slow host gets more time.
void tst_Recorder::timing()
{
    // Both runs have the same pauses, so the wait step is the only difference in the number of
    // steps.
    for (const bool timing : { false, true }) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("timed.scenario"));
        plkpeer::Recorder recorder;
        recorder.setTiming(timing);
        QString error;
        QVERIFY(recorder.open(path, &error));
        recorder.hostConnected(QStringLiteral("127.0.0.1:1"));
        Feeder feeder(recorder);
        feeder.feed(host(lineOf(10021, false, 1, "q")));
        QTest::qWait(300);
        feeder.feed(plk(lineOf(10021, false, 1, "late")));
        QTest::qWait(2700);
        feeder.feed(host(lineOf(10015, false, 2, "1")));
        recorder.sessionEnded(true);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList steps = stepLines(QString::fromUtf8(file.readAll()));
        // Without timing: expect, reply, expect, expect-disconnect. With it, a wait comes before
        // the reply.
        QCOMPARE(steps.size(), timing ? 5 : 4);
        if (timing) {
            // The upper bound lies below the 2700 ms pause, so that pause, which was the host's,
            // cannot pass for PLK's 300 ms.
            const int waited = steps.at(1).section(QLatin1Char(' '), 1).toInt();
            QVERIFY2(
                steps.at(1).startsWith(QLatin1String("wait ")) && waited >= 250 && waited < 2500,
                qPrintable(steps.join(QLatin1Char('\n'))));
        }
        // Waited for 2.7 s when recorded: twice that on replay, over the default 5 s.
        const QString slow = steps.at(steps.size() - 2);
        // The step before expect-disconnect is the second expect. Without a within= clause the
        // capture is empty, toInt() gives 0 and the check below fails.
        const int within =
            QRegularExpression(QStringLiteral("within=(\\d+)")).match(slow).captured(1).toInt();
        QVERIFY2(within >= 5400 && within < 20000, qPrintable(slow));
    }
}

// qWait() needs the event loop of a QCoreApplication, which this main provides without a GUI. The
// moc file is included because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_Recorder)
#include "tst_recorder.moc"
