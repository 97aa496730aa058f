// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The dialog-shown notification end to end: sendDialogShowed() through the chat
// client to a server on 127.0.0.1, whose side of the wire is decoded with the codec.
#include "ZOR4Socket.h"
#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"
#include "../UnknownSocketOwner.h"

#include <HVNProject/HVNSystemOptions.h>
#include <ZORCore/ZORCoreTestHook.h>
#include <ZORCore/ZOREnvironmentUtil.h>

#include <QDialog>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWidget>

#include <climits>
#include <memory>
#include <optional>

namespace {
const QString OptionKey = QStringLiteral("PLKMsgId");
}

// All tests and data rows share one connection, so each must read exactly the lines it causes: a
// line left behind would be taken for the next row's.
class tst_ZORPLKMessageUtil : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void sendDialogShowed_data();
    void sendDialogShowed();
    void progressItemsInTurn();

private:
    std::optional<ZORPLKMessageLine> nextLine();
    // A line that no sent-nothing case could have produced: once it arrives, anything
    // sent before it would have arrived first.
    void expectMarkerNext();
    void expectFreshId(const ZORPLKMessageLine &line);

    QTcpServer m_server;
    // Owned by m_server, as a socket from nextPendingConnection() is its child.
    QTcpSocket *m_peer = nullptr;
    // Lives as long as the connection, because one read may bring more than one line or only part
    // of one.
    ZORPLKPacketCodec m_codec;
    // Carried across rows: the ids must keep rising over the whole run, not just within one test.
    quint64 m_lastFreshId = 0;
};

void tst_ZORPLKMessageUtil::initTestCase()
{
    captureUnknownSocketOwnerWarning();
    QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
    ZORPLKChatClient::GetInstance().start(m_server.serverPort());
    QVERIFY(ZORPLKChatClient::GetInstance().isConnect());
    QTRY_VERIFY_WITH_TIMEOUT(m_server.hasPendingConnections(), 10000);
    m_peer = m_server.nextPendingConnection();
}

void tst_ZORPLKMessageUtil::cleanupTestCase()
{
    ZORPLKChatClient::GetInstance().stop();
}

// Runs before every data row, so neither the environment, the option nor the query counts of one
// row reach the next.
void tst_ZORPLKMessageUtil::init()
{
    ZOREnvironmentUtil::SetZOREnvironment(ZOREnvironmentUtil::Other);
    HVNSystemOptions::getInstance()->removeSysOption(OptionKey);
    zorCoreResetQueryCounts();
}

std::optional<ZORPLKMessageLine> tst_ZORPLKMessageUtil::nextLine()
{
    std::optional<QString> text;
    // Each poll adds what has arrived and takes at most one line; further lines stay in the codec
    // for the next call. The wait also runs the event loop, which both ends of the link share.
    const bool arrived = QTest::qWaitFor(
            [&] {
                m_codec.append(m_peer->readAll());
                text = m_codec.takeLine();
                return text.has_value();
            },
            10000);
    if (!arrived)
        return std::nullopt;
    return ZORPLKMessageLine::parse(*text);
}

// Ids must rise but may skip: after 7, 9 passes and 7 fails. A failed check returns from this
// helper only, and the caller goes on.
void tst_ZORPLKMessageUtil::expectFreshId(const ZORPLKMessageLine &line)
{
    QVERIFY(!line.flag);
    QVERIFY2(line.id > m_lastFreshId, "a fresh id comes from the request counter");
    m_lastFreshId = line.id;
}

void tst_ZORPLKMessageUtil::expectMarkerNext()
{
    // The row under test may have set an environment that suppresses sending, or an option that
    // replaces the id; either would spoil the marker.
    ZOREnvironmentUtil::SetZOREnvironment(ZOREnvironmentUtil::Other);
    HVNSystemOptions::getInstance()->removeSysOption(OptionKey);
    QDialog marker;
    marker.setWindowTitle(QStringLiteral("marker"));
    ZORPLKMessageUtil::sendDialogShowed(&marker, true);
    const std::optional<ZORPLKMessageLine> line = nextLine();
    QVERIFY(line);
    QCOMPARE(line->payload, "1;" + QString::number(marker.winId()) + ";marker");
    expectFreshId(*line);
}

void tst_ZORPLKMessageUtil::sendDialogShowed_data()
{
    QTest::addColumn<int>("environment");
    QTest::addColumn<QString>("kind"); // dialog, widget or null
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QVariant>("option"); // invalid: "PLKMsgId" not set
    QTest::addColumn<bool>("sent");
    QTest::addColumn<quint64>("answerId"); // 0: a fresh id with flag "0"
    QTest::addColumn<int>("standardQueries");
    QTest::addColumn<int>("professionalQueries");

    const int other = ZOREnvironmentUtil::Other;
    const int standard = ZOREnvironmentUtil::Standard;
    const int professional = ZOREnvironmentUtil::Professional;
    // An invalid QVariant, which makes the test leave the option unset.
    const QVariant none;

    QTest::newRow("dialog, true") << other << "dialog" << "Options" << true << none << true
                                  << quint64(0) << 1 << 1;
    QTest::newRow("dialog, false") << other << "dialog" << "Options" << false << none << true
                                   << quint64(0) << 1 << 1;
    // The title must arrive verbatim: chained QString::arg() calls could replace its place
    // markers, and the ";" is not escaped.
    QTest::newRow("title with ; and %1") << other << "dialog" << "a;b %1;%2" << true << none
                                         << true << quint64(0) << 1 << 1;
    // Only a dialog's title is sent; for any other widget the third field is empty.
    QTest::newRow("plain widget") << other << "widget" << "Ignored" << false << none << true
                                  << quint64(0) << 1 << 1;
    QTest::newRow("PLKMsgId 42") << other << "dialog" << "Options" << true << QVariant(42)
                                 << true << quint64(42) << 1 << 1;
    QTest::newRow("PLKMsgId text 42") << other << "dialog" << "Options" << true
                                      << QVariant(QStringLiteral("42")) << true << quint64(42)
                                      << 1 << 1;
    // This value would not survive a detour through a signed or a 32-bit integer.
    QTest::newRow("PLKMsgId largest") << other << "widget" << "" << true
                                      << QVariant(quint64(ULLONG_MAX)) << true
                                      << quint64(ULLONG_MAX) << 1 << 1;
    // Text that is no number, like the 0 below, counts as no id: the line gets a fresh one.
    QTest::newRow("PLKMsgId not a number") << other << "dialog" << "Options" << true
                                           << QVariant(QStringLiteral("abc")) << true
                                           << quint64(0) << 1 << 1;
    QTest::newRow("PLKMsgId 0") << other << "dialog" << "Options" << true << QVariant(0) << true
                                << quint64(0) << 1 << 1;
    // The professional query comes only after the standard one said no.
    QTest::newRow("standard") << standard << "dialog" << "Options" << true << none << false
                              << quint64(0) << 1 << 0;
    QTest::newRow("standard, PLKMsgId 42") << standard << "dialog" << "Options" << true
                                           << QVariant(42) << false << quint64(0) << 1 << 0;
    QTest::newRow("professional") << professional << "widget" << "" << false << none << false
                                  << quint64(0) << 1 << 1;
    // No query at all is expected: the null check comes before the environment is looked at.
    QTest::newRow("null widget") << other << "null" << "" << true << QVariant(42) << false
                                 << quint64(0) << 0 << 0;
    QTest::newRow("null widget, standard") << standard << "null" << "" << false << none << false
                                           << quint64(0) << 0 << 0;
}

void tst_ZORPLKMessageUtil::sendDialogShowed()
{
    QFETCH(int, environment);
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(bool, flag);
    QFETCH(QVariant, option);
    QFETCH(bool, sent);
    QFETCH(quint64, answerId);
    QFETCH(int, standardQueries);
    QFETCH(int, professionalQueries);

    std::unique_ptr<QWidget> widget;
    // For "null" neither branch applies, and get() below passes a null pointer.
    if (kind == "dialog")
        widget.reset(new QDialog);
    else if (kind == "widget")
        widget.reset(new QWidget);
    if (widget)
        widget->setWindowTitle(title);
    ZOREnvironmentUtil::SetZOREnvironment(ZOREnvironmentUtil::EnZOREnvironment(environment));
    if (option.isValid())
        HVNSystemOptions::getInstance()->setSysOption(OptionKey, option);

    ZORPLKMessageUtil::sendDialogShowed(widget.get(), flag);

    // Read before anything else is sent, since the marker makes queries of its own.
    const ZORCoreQueryCounts counts = zorCoreQueryCounts();
    QCOMPARE(counts.standard, standardQueries);
    QCOMPARE(counts.professional, professionalQueries);

    // Silence cannot be received, so a marker is sent instead of waiting for a timeout: a line
    // wrongly sent by this row would arrive first and fail the payload comparison.
    if (!sent) {
        expectMarkerNext();
        return;
    }
    const std::optional<ZORPLKMessageLine> line = nextLine();
    QVERIFY(line);
    QCOMPARE(line->category, 10005);
    const QString third = kind == "dialog" ? title : QString();
    QCOMPARE(line->payload,
             QString(flag ? "1" : "0") + ';' + QString::number(widget->winId()) + ';' + third);
    // An id taken from the option is not recorded in m_lastFreshId; after the ULLONG_MAX row no
    // fresh id could be larger.
    if (answerId) {
        QVERIFY(line->flag);
        QCOMPARE(line->id, answerId);
    } else {
        expectFreshId(*line);
    }
}

// The link reads the payload when it sends, so one progress message carries its items
// in turn; a long text crosses the link whole.
void tst_ZORPLKMessageUtil::progressItemsInTurn()
{
    const auto message = std::make_shared<ZORToPLKGatherCalcProgressMessage>();
    // The emoji is a surrogate pair, so the text has 1009 + 2 + 2000 = 3011 code units, and the
    // pair sits at offsets 1009 and 1010.
    const QString longText = QString(1009, QLatin1Char('a')) + QString::fromUtf8("😀")
            + QString(2000, QLatin1Char('z'));
    message->initProgressPos(1);
    ZORPLKChatClient::GetInstance().sendMessageToPLK(message);
    message->initProgressInfo(longText);
    ZORPLKChatClient::GetInstance().sendMessageToPLK(message);

    // Reading starts only after both sends. Had the link kept the message and read its payload
    // later, both lines would say "ProgressInfo".
    std::optional<ZORPLKMessageLine> line = nextLine();
    QVERIFY(line);
    QCOMPARE(line->category, 10035);
    QCOMPARE(line->payload, QStringLiteral("ProgressPos;1"));
    expectFreshId(*line);
    line = nextLine();
    QVERIFY(line);
    QCOMPARE(line->payload, "ProgressInfo;" + longText);
    // The same message object still gets a new, larger id for its second send.
    expectFreshId(*line);
}

// QDialog and QWidget need a QApplication, which the GUI-less variant of this macro would not
// create.
QTEST_MAIN(tst_ZORPLKMessageUtil)
#include "tst_zorplkmessageutil.moc"
