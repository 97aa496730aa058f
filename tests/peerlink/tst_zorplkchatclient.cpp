// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "FakePLK.h"
#include "../faults/UnderWine.h"

#include "ZORPLKChatClient.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QtEndian>

namespace {

ZORPLKChatClient &client()
{
    return ZORPLKChatClient::GetInstance();
}

EnMessageFromPLKCategory category(int value)
{
    return EnMessageFromPLKCategory(value);
}

constexpr int Handled = 20001;

// The category numbers these tests register creators for.
const int creatorCategories[] = { Handled, 0 };

} // namespace

class tst_ZORPLKChatClient : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void ignoresPortsZeroAnd65535();
    void secondStartOnTheSamePortKeepsTheLink();
    void startWithoutAListenerReportsTheEnd();
    void stopEndsTheLink();
    void presetIdAnswersUnderItAndIgnoresTheAcceptor();
    void dispatch_data();
    void dispatch();
    void answerIsTakenOnce();
    void textCrossesTheWireUnchanged();
    void lineLargerThanOneReadArrivesWhole();
    void payloadReachesTheWireAsStored_data();
    void payloadReachesTheWireAsStored();
    void emptyMessagePointerSendsNothing();
    void defaultMessageHasCategoryZero();
    void lineTooLongForTheLengthFieldIsDropped();
    void reconnectsAfterThePeerRestarts();
    void reconnectFromStopAppKeepsTheNewLink();
    void acceptMayStopStartAndSend();
    void lineArrivingWithThePeersCloseIsHandled();
    void stopAppReceiverMaySendAndStop();
    void stopAppReceiverMayRunAnEventLoop_data();
    void stopAppReceiverMayRunAnEventLoop();
    void reconnectFromStopAppWhilePLKIsDownEnds();
    void sendReturnsTheIdOnTheWire_data();
    void sendReturnsTheIdOnTheWire();
    void connectTimeoutIsAtLeastOneMs_data();
    void connectTimeoutIsAtLeastOneMs();
    void connectTimeoutBoundsTheStart();
    void pendingAcceptorsGoWithTheirLink();
    void isConnectIsFalseInsideStopApp_data();
    void isConnectIsFalseInsideStopApp();

private:
    void connectTo(FakePLK &plk);
    quint64 sendWithAcceptor(FakePLK &plk, QList<Received> *answers);

    QList<QPair<int, Received>> m_created; // category, what the creator's acceptor got
};

void tst_ZORPLKChatClient::init()
{
    m_created.clear();
    for (int value : creatorCategories) {
        client().factoryCenter().Register(
                category(value), std::make_shared<CallbackCreator>([this, value](const QString &p, quint64 id) {
                    m_created.append({ value, Received { p, id } });
                }));
    }
}

void tst_ZORPLKChatClient::cleanup()
{
    client().factoryCenter().Clear();
    client().stop();
    QTRY_VERIFY(!client().isConnect());
}

void tst_ZORPLKChatClient::connectTo(FakePLK &plk)
{
    client().start(plk.port());
    QVERIFY(client().isConnect());
    QVERIFY(plk.waitForPeer());
}

quint64 tst_ZORPLKChatClient::sendWithAcceptor(FakePLK &plk, QList<Received> *answers)
{
    const int before = plk.lines.size();
    client().sendMessageToPLK(testMessage(10015, "1"),
                              std::make_shared<CallbackAcceptor>([answers](const QString &p, quint64 id) {
                                  answers->append({ p, id });
                              }));
    if (!plk.waitForLines(before + 1))
        return 0;
    return plk.lastLine().id;
}

void tst_ZORPLKChatClient::ignoresPortsZeroAnd65535()
{
    QSignalSpy stopApp(&client(), &ZORPLKChatClient::stopApp);
    client().start(0);
    client().start(65535);
    QVERIFY(!client().isConnect());
    QCOMPARE(stopApp.count(), 0);
}

void tst_ZORPLKChatClient::secondStartOnTheSamePortKeepsTheLink()
{
    FakePLK plk;
    connectTo(plk);
    QSignalSpy stopApp(&client(), &ZORPLKChatClient::stopApp);
    client().start(plk.port());
    QVERIFY(client().isConnect());
    client().sendMessageToPLK(testMessage(1, "still here"));
    QVERIFY(plk.waitForLines(1));
    QCOMPARE(plk.connections, 1);
    QCOMPARE(stopApp.count(), 0);
}

void tst_ZORPLKChatClient::startWithoutAListenerReportsTheEnd()
{
    const RefusingPort refusing;
    QSignalSpy stopApp(&client(), &ZORPLKChatClient::stopApp);
    client().start(refusing.port());
    QVERIFY(!client().isConnect());
    QVERIFY(stopApp.count() >= 1);
    // a line sent now goes nowhere, and nothing breaks
    client().sendMessageToPLK(testMessage(1, "dropped"));
}

void tst_ZORPLKChatClient::stopEndsTheLink()
{
    FakePLK plk;
    connectTo(plk);
    QSignalSpy stopApp(&client(), &ZORPLKChatClient::stopApp);
    client().stop();
    QVERIFY(!client().isConnect());
    QCOMPARE(stopApp.count(), 1);
    QTRY_VERIFY(plk.peer->state() != QAbstractSocket::ConnectedState
                || plk.peer->bytesAvailable() == 0);
    client().sendMessageToPLK(testMessage(1, "after stop"));
    QTest::qWait(50);
    QVERIFY(plk.lines.isEmpty());
}

void tst_ZORPLKChatClient::presetIdAnswersUnderItAndIgnoresTheAcceptor()
{
    FakePLK plk;
    connectTo(plk);
    QList<Received> answers;
    const quint64 before = sendWithAcceptor(plk, &answers);

    client().sendMessageToPLK(testMessage(10005, "preset", 42),
                              std::make_shared<CallbackAcceptor>([&](const QString &p, quint64 id) {
                                  answers.append({ p, id });
                              }));
    QVERIFY(plk.waitForLines(2));
    QCOMPARE(plk.lines.last(), QStringLiteral("10005:^_^:1:^_^:42:^_^:preset"));

    // the counter did not move
    sendWithAcceptor(plk, &answers);
    QCOMPARE(plk.lastLine().id, before + 1);

    // an answer under 42 reaches the category's creator, not the acceptor given with 42
    plk.sendLine(Handled, false, 42, "for 42");
    QTRY_COMPARE(m_created.size(), 1);
    QCOMPARE(m_created[0].second.id, quint64(0));
    QVERIFY(answers.isEmpty());
}

void tst_ZORPLKChatClient::dispatch_data()
{
    QTest::addColumn<QString>("line"); // %ID stands for the pending request's id
    QTest::addColumn<bool>("toPending");
    QTest::addColumn<int>("creatorCategory"); // -1: no creator is asked
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("creatorSeesId");

    QTest::newRow("answer") << "20001:^_^:0:^_^:%ID:^_^:ok" << true << -1 << "ok" << false;
    QTest::newRow("answer ignores its category") << "55:^_^:0:^_^:%ID:^_^:ok" << true << -1 << "ok"
                                                << false;
    QTest::newRow("answer with flag false") << "55:^_^:FALSE:^_^:%ID:^_^:ok" << true << -1 << "ok"
                                           << false;
    QTest::newRow("answer with an empty payload") << "55:^_^:0:^_^:%ID:^_^:" << true << -1 << ""
                                                 << false;
    QTest::newRow("request with the pending id") << "20001:^_^:1:^_^:%ID:^_^:req" << false
                                                << Handled << "req" << true;
    QTest::newRow("request with flag true") << "20001:^_^:true:^_^:%ID:^_^:req" << false << Handled
                                           << "req" << true;
    QTest::newRow("notification") << "20001:^_^:0:^_^:999999:^_^:note" << false << Handled
                                  << "note" << false;
    QTest::newRow("category not a number") << "abc:^_^:1:^_^:5:^_^:zero" << false << 0 << "zero"
                                           << true;
    QTest::newRow("no creator") << "77:^_^:1:^_^:5:^_^:x" << false << -1 << "" << false;
    QTest::newRow("separator in the payload") << "20001:^_^:0:^_^:%ID:^_^:a:^_^:b" << false << -1
                                              << "" << false;
    QTest::newRow("three fields") << "20001:^_^:0:^_^:%ID" << false << -1 << "" << false;
}

void tst_ZORPLKChatClient::dispatch()
{
    QFETCH(QString, line);
    QFETCH(bool, toPending);
    QFETCH(int, creatorCategory);
    QFETCH(QString, payload);
    QFETCH(bool, creatorSeesId);

    FakePLK plk;
    connectTo(plk);
    QList<Received> answers;
    const quint64 id = sendWithAcceptor(plk, &answers);
    QVERIFY(id != 0);
    const QString wireLine = QString(line).replace("%ID", QString::number(id));
    plk.sendLine(wireLine);
    // a marker line behind it shows when the line under test has been handled
    plk.sendLine(Handled, true, 1, "end");
    QTRY_VERIFY(!m_created.isEmpty() && m_created.last().second.payload == "end");
    m_created.removeLast();

    if (toPending) {
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0].payload, payload);
        QCOMPARE(answers[0].id, id);
    } else {
        QVERIFY(answers.isEmpty());
    }
    if (creatorCategory < 0) {
        QVERIFY(m_created.isEmpty());
    } else {
        QCOMPARE(m_created.size(), 1);
        QCOMPARE(m_created[0].first, creatorCategory);
        QCOMPARE(m_created[0].second.payload, payload);
        const quint64 expectedId = creatorSeesId ? ZORPLKMessageLine::parse(wireLine)->id : 0;
        QCOMPARE(m_created[0].second.id, expectedId);
    }
}

void tst_ZORPLKChatClient::answerIsTakenOnce()
{
    FakePLK plk;
    connectTo(plk);
    QList<Received> answers;
    const quint64 id = sendWithAcceptor(plk, &answers);
    // a request of PLK under the same id leaves the pending entry alone
    plk.sendLine(Handled, true, id, "request");
    plk.sendLine(Handled, false, id, "first");
    plk.sendLine(Handled, false, id, "second");
    QTRY_COMPARE(m_created.size(), 2);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers[0].payload, QStringLiteral("first"));
    QCOMPARE(m_created[0].second.payload, QStringLiteral("request"));
    QCOMPARE(m_created[0].second.id, id);
    QCOMPARE(m_created[1].second.payload, QStringLiteral("second"));
    QCOMPARE(m_created[1].second.id, quint64(0));
}

void tst_ZORPLKChatClient::textCrossesTheWireUnchanged()
{
    FakePLK plk;
    connectTo(plk);
    // CJK, a character outside the BMP, and place markers
    const QString text = QString::fromUtf8("\xe8\xae\xbe\xe8\xae\xa1 \xf0\x9f\x98\x80 %1 %2");
    client().sendMessageToPLK(testMessage(10003, text));
    QVERIFY(plk.waitForLines(1));
    QCOMPARE(plk.lastLine().payload, text);
    QVERIFY(plk.received.contains(QByteArray("\xd8\x3d\xde\x00", 4))); // the surrogate pair, big-endian

    plk.sendLine(Handled, true, 3, text);
    QTRY_COMPARE(m_created.size(), 1);
    QCOMPARE(m_created[0].second.payload, text);
}

void tst_ZORPLKChatClient::lineLargerThanOneReadArrivesWhole()
{
    FakePLK plk;
    connectTo(plk);
    // 6 MiB of packet: the socket takes at most 1 MiB per read, so the packet is
    // reassembled across several reads, and the line behind it still follows it.
    // The payload of such a line is decoded apart from the fields before it.
    // A line as long whose payload holds a separator, near its end, is dropped.
    const QString big(3 << 20, QLatin1Char('x'));
    const QString bad = QString(big).replace(big.size() - 100, 5, ZORPLKMessageLine::separator());
    plk.send(ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(Handled, true, 6, bad))
             + ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(Handled, true, 7, big))
             + ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(Handled, true, 8, "end")));
    QTRY_COMPARE_WITH_TIMEOUT(m_created.size(), 2, 20000);
    QCOMPARE(m_created[0].second.payload.size(), big.size());
    QVERIFY(m_created[0].second.payload == big);
    QCOMPARE(m_created[0].second.id, quint64(7));
    QCOMPARE(m_created[1].second.payload, QStringLiteral("end"));
}

// What the message stores goes out code unit for code unit. Only the conversion to
// std::wstring changes text: with a 32-bit wchar_t (Linux) an unpaired surrogate
// cannot be stored and becomes U+FFFD; with a 16-bit one (Windows) it stays.
void tst_ZORPLKChatClient::payloadReachesTheWireAsStored_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("onTheWire");

    const bool utf32 = sizeof(wchar_t) == 4;
    const QString bom(QChar(0xfeff));
    QTest::newRow("leading U+FEFF is text, not a byte order mark")
        << bom + QStringLiteral("a") << bom + QStringLiteral("a");
    QTest::newRow("U+FEFF alone") << bom << bom;
    QTest::newRow("leading U+FFFE") << QString(QChar(0xfffe)) + QStringLiteral("a")
                                    << QString(QChar(0xfffe)) + QStringLiteral("a");
    QTest::newRow("leading non-BMP character")
        << QString::fromUtf8("\xf0\x9f\x98\x80x") << QString::fromUtf8("\xf0\x9f\x98\x80x");
    const QString lone = QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b");
    QTest::newRow("unpaired high surrogate")
        << lone << (utf32 ? QStringLiteral("a") + QChar(0xfffd) + QStringLiteral("b") : lone);
    const QString lowLast = QStringLiteral("a") + QChar(0xdc00);
    QTest::newRow("unpaired low surrogate at the end")
        << lowLast << (utf32 ? QStringLiteral("a") + QChar(0xfffd) : lowLast);
}

void tst_ZORPLKChatClient::payloadReachesTheWireAsStored()
{
    QFETCH(QString, text);
    QFETCH(QString, onTheWire);
    FakePLK plk;
    connectTo(plk);
    client().sendMessageToPLK(testMessage(10003, text));
    QVERIFY(plk.waitForLines(1));
    QCOMPARE(plk.lastLine().payload, onTheWire);
}

void tst_ZORPLKChatClient::emptyMessagePointerSendsNothing()
{
    FakePLK plk;
    connectTo(plk);
    QList<Received> answers;
    const quint64 first = sendWithAcceptor(plk, &answers);
    client().sendMessageToPLK(nullptr, std::make_shared<CallbackAcceptor>([](const QString &, quint64) { }));
    const quint64 next = sendWithAcceptor(plk, &answers);
    QCOMPARE(plk.lines.size(), 2);
    QCOMPARE(next, first + 1); // no id was consumed
}

void tst_ZORPLKChatClient::defaultMessageHasCategoryZero()
{
    const ZORToPLKMessage message;
    QCOMPARE(int(message.MessageCategory()), 0);
    QCOMPARE(message.MessageId(), quint64(0));
    QVERIFY(message.MessageValue().empty());
}

void tst_ZORPLKChatClient::lineTooLongForTheLengthFieldIsDropped()
{
    FakePLK plk;
    connectTo(plk);
    // with the line's other fields this is past 49 999 992 UTF-16 code units
    client().sendMessageToPLK(testMessage(1, QString(49999990, QLatin1Char('x'))));
    client().sendMessageToPLK(testMessage(1, "small"));
    QVERIFY(plk.waitForLines(1));
    QCOMPARE(plk.lastLine().payload, QStringLiteral("small"));
    QCOMPARE(plk.received.size(), ZORPLKPacketCodec::encode(plk.lines[0]).size());
    QVERIFY(client().isConnect());
}

void tst_ZORPLKChatClient::reconnectsAfterThePeerRestarts()
{
    for (int round = 0; round < 3; ++round) {
        FakePLK plk;
        QSignalSpy stopApp(&client(), &ZORPLKChatClient::stopApp);
        connectTo(plk);
        plk.sendLine(Handled, true, 10 + round, "hello");
        QTRY_COMPARE(m_created.size(), round + 1);
        QCOMPARE(m_created.last().second.id, quint64(10 + round));
        client().sendMessageToPLK(testMessage(1, "back"));
        QVERIFY(plk.waitForLines(1));

        plk.closePeer();
        QTRY_VERIFY(!client().isConnect());
        QCOMPARE(stopApp.count(), 2); // the error, then the disconnection its abort causes
    }
}

void tst_ZORPLKChatClient::reconnectFromStopAppKeepsTheNewLink()
{
    FakePLK first;
    FakePLK second;
    connectTo(first);
    int reconnects = 0;
    const auto connection = connect(&client(), &ZORPLKChatClient::stopApp, this, [&] {
        if (reconnects++ == 0)
            client().start(second.port());
    });
    first.closePeer();
    QVERIFY(second.waitForPeer());
    QTest::qWait(50);
    disconnect(connection);

    QCOMPARE(reconnects, 1); // the old link's repeat was dropped once the new one came up
    QVERIFY(client().isConnect());
    second.sendLine(Handled, true, 7, "on the new link");
    QTRY_COMPARE(m_created.size(), 1);
    client().sendMessageToPLK(testMessage(1, "reply"));
    QVERIFY(second.waitForLines(1));
    second.closePeer();
    QTRY_VERIFY(!client().isConnect());
}

// PLK writes a request and closes at once: the host reads the line before it learns of
// the close, so the line is handled, and the handler's answer goes into the closing
// socket, where it is lost.
void tst_ZORPLKChatClient::lineArrivingWithThePeersCloseIsHandled()
{
    FakePLK plk;
    connectTo(plk);
    QList<Received> handled;
    quint64 answeredUnder = 1;
    bool connectedInside = false;
    client().factoryCenter().Register(
        category(Handled), std::make_shared<CallbackCreator>([&](const QString &p, quint64 id) {
            handled.append({ p, id });
            connectedInside = client().isConnect();
            auto answer = testMessage(10020, "1");
            answer->SetMessageId(id);
            answeredUnder = client().sendMessageToPLK(answer);
        }));
    QSignalSpy ended(&client(), &ZORPLKChatClient::stopApp);
    plk.sendLine(Handled, true, 9, "last words");
    plk.closePeer();
    QTRY_COMPARE(handled.size(), 1);
    QCOMPARE(handled[0].payload, QStringLiteral("last words"));
    QCOMPARE(handled[0].id, quint64(9));
    // The link was still up for the handler: its answer was written, not refused.
    QVERIFY(connectedInside);
    QCOMPARE(answeredUnder, quint64(9));
    // Then the end comes. Wine posts no close event for a socket that was written to
    // after its peer closed; a bare QTcpSocket shows the same there.
    if (underWine())
        QEXPECT_FAIL(
            "", "Wine: no close event once the socket was written to after its peer closed", Abort);
    QTRY_VERIFY(!ended.isEmpty());
    QVERIFY(!client().isConnect());
}

void tst_ZORPLKChatClient::acceptMayStopStartAndSend()
{
    FakePLK first;
    FakePLK second;
    connectTo(first);
    QList<Received> late;
    client().factoryCenter().Register(
            category(Handled), std::make_shared<CallbackCreator>([&](const QString &p, quint64 id) {
                if (p == "stop") {
                    client().stop();
                } else if (p == "move") {
                    client().start(second.port());
                    client().sendMessageToPLK(testMessage(2, "moved"),
                                              std::make_shared<CallbackAcceptor>([&](const QString &p, quint64 id) {
                                                  late.append({ p, id });
                                              }));
                } else {
                    m_created.append({ Handled, Received { p, id } });
                }
            }));
    // lines behind the one that ends the link are in the same read
    first.send(ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(Handled, true, 1, "move"))
               + ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(Handled, true, 2, "after")));
    QVERIFY(second.waitForLines(1));
    QCOMPARE(second.lastLine().payload, QStringLiteral("moved"));
    QVERIFY(client().isConnect());
    // received before the move, but not delivered: it would be answered on the new link
    QTest::qWait(100);
    QVERIFY(m_created.isEmpty());

    second.sendLine(55, false, second.lastLine().id, "answer");
    QTRY_COMPARE(late.size(), 1);
    // lines behind the one that stops the link are in the same read, and still delivered
    second.send(ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(Handled, true, 3, "stop"))
        + ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(Handled, true, 4, "after")));
    QTRY_VERIFY(!client().isConnect());
    QTRY_COMPARE(m_created.size(), 1);
    QCOMPARE(m_created[0].second.payload, QStringLiteral("after"));
    QCOMPARE(m_created[0].second.id, quint64(4));
}

void tst_ZORPLKChatClient::stopAppReceiverMaySendAndStop()
{
    FakePLK plk;
    connectTo(plk);
    int calls = 0;
    const auto connection = connect(&client(), &ZORPLKChatClient::stopApp, this, [&] {
        ++calls;
        client().sendMessageToPLK(testMessage(1, "bye"),
                                  std::make_shared<CallbackAcceptor>([](const QString &, quint64) { }));
        client().stop();
    });
    plk.closePeer();
    QTRY_COMPARE(calls, 2);
    disconnect(connection);
    QVERIFY(!client().isConnect());
}

// Test functions run outside any event loop, as a host's start-up code does before
// exec(): a socket closed there must survive a receiver's nested event loop.
void tst_ZORPLKChatClient::stopAppReceiverMayRunAnEventLoop_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("refused start") << true;
    QTest::newRow("stop of a live link") << false;
}

void tst_ZORPLKChatClient::stopAppReceiverMayRunAnEventLoop()
{
    QFETCH(bool, refused);
    int calls = 0;
    const auto connection = connect(&client(), &ZORPLKChatClient::stopApp, this, [&] {
        ++calls;
        QEventLoop loop;
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
    });
    const RefusingPort refusing;
    FakePLK plk;
    if (refused) {
        client().start(refusing.port());
    } else {
        connectTo(plk);
        client().stop();
    }
    disconnect(connection);
    QVERIFY(calls >= 1);
    QVERIFY(!client().isConnect());
    connectTo(plk); // and the worker goes on working
    client().sendMessageToPLK(testMessage(1, "alive"));
    QVERIFY(plk.waitForLines(1));
}

void tst_ZORPLKChatClient::reconnectFromStopAppWhilePLKIsDownEnds()
{
    const RefusingPort refusing;
    int calls = 0;
    const auto connection = connect(&client(), &ZORPLKChatClient::stopApp, this, [&] {
        if (++calls < 10000)
            client().start(refusing.port());
    });
    client().start(refusing.port());
    disconnect(connection);
    // the attempt made from the report fails without being reported in turn
    QCOMPARE(calls, 1);
    QVERIFY(!client().isConnect());
}

// A new connection is a new PLK: the old ids' acceptors are released when their link
// ends, and a line with an old id on the new link is not an answer to them.
void tst_ZORPLKChatClient::pendingAcceptorsGoWithTheirLink()
{
    std::weak_ptr<IPLKMessageAcceptor> released;
    QList<Received> answers;
    quint64 oldId = 0;
    {
        FakePLK first;
        connectTo(first);
        auto acceptor = std::make_shared<CallbackAcceptor>([&](const QString &p, quint64 id) {
            answers.append({ p, id });
        });
        released = acceptor;
        oldId = client().sendMessageToPLK(testMessage(10015, "1"), std::move(acceptor));
        QVERIFY(first.waitForLines(1));
        first.closePeer();
        QTRY_VERIFY(!client().isConnect());
    }
    QVERIFY(released.expired());
    FakePLK second;
    connectTo(second);
    second.sendLine(Handled, false, oldId, "not yours");
    QTRY_COMPARE(m_created.size(), 1);
    QCOMPARE(m_created[0].second.id, quint64(0)); // a notification to the creator
    QVERIFY(answers.isEmpty());
}

void tst_ZORPLKChatClient::connectTimeoutIsAtLeastOneMs_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("kept");
    // 0 and below would be no limit to the socket's wait: never taken as that.
    QTest::newRow("-1") << -1 << 1;
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("700") << 700 << 700;
}

void tst_ZORPLKChatClient::connectTimeoutIsAtLeastOneMs()
{
    QFETCH(int, set);
    client().setConnectTimeout(set);
    const int kept = client().connectTimeout();
    client().setConnectTimeout(30000);
    QTEST(kept, "kept");
}

// A listener whose queue of unaccepted connections is full does not complete further
// connections (on Linux the kernel drops their handshake), so start() waits its time.
void tst_ZORPLKChatClient::connectTimeoutBoundsTheStart()
{
    QCOMPARE(client().connectTimeout(), 30000);
    const FullListener full;
    if (!full.stalls())
        QSKIP("this system completes or refuses every connection to a full listener");

    QSignalSpy stopApp(&client(), &ZORPLKChatClient::stopApp);
    client().setConnectTimeout(700);
    QElapsedTimer clock;
    clock.start();
    client().start(full.port());
    const qint64 ms = clock.elapsed();
    client().setConnectTimeout(30000);
    QVERIFY(!client().isConnect());
    QVERIFY2(ms >= 600 && ms < 10000, QByteArray::number(ms));
    QCOMPARE(stopApp.count(), 1);
}

enum class Send {
    Request,
    RequestWithAcceptor,
    Answer,
    EmptyPointer,
    WithoutALink,
    LineTooLong,
};
Q_DECLARE_METATYPE(Send)

void tst_ZORPLKChatClient::sendReturnsTheIdOnTheWire_data()
{
    QTest::addColumn<Send>("send");
    QTest::addColumn<bool>("sent");
    QTest::newRow("request") << Send::Request << true;
    QTest::newRow("request with an acceptor") << Send::RequestWithAcceptor << true;
    QTest::newRow("answer under PLK's id") << Send::Answer << true;
    QTest::newRow("empty message pointer") << Send::EmptyPointer << false;
    QTest::newRow("no link") << Send::WithoutALink << false;
    QTest::newRow("line too long for a packet") << Send::LineTooLong << false;
}

void tst_ZORPLKChatClient::sendReturnsTheIdOnTheWire()
{
    QFETCH(Send, send);
    QFETCH(bool, sent);
    FakePLK plk;
    connectTo(plk);
    std::shared_ptr<ZORToPLKMessage> message = testMessage(1, "x");
    std::shared_ptr<IPLKMessageAcceptor> acceptor;
    switch (send) {
    case Send::RequestWithAcceptor:
        acceptor = std::make_shared<CallbackAcceptor>([](const QString &, quint64) {});
        break;
    case Send::Answer:
        message = testMessage(1, "x", 42);
        break;
    case Send::EmptyPointer:
        message.reset();
        break;
    case Send::WithoutALink:
        client().stop();
        break;
    case Send::LineTooLong:
        message = testMessage(1, QString(49999990, QLatin1Char('x')));
        break;
    default:
        break;
    }
    const quint64 id = client().sendMessageToPLK(message, acceptor);
    if (!sent) {
        QCOMPARE(id, quint64(0));
        QTest::qWait(50);
        QVERIFY(plk.lines.isEmpty());
        return;
    }
    QVERIFY(id != 0);
    QVERIFY(plk.waitForLines(1));
    QCOMPARE(plk.lastLine().id, id);
    if (send == Send::Answer)
        QCOMPARE(id, quint64(42));
}

enum class Ending {
    PLKCloses,
    PLKKilled, // the connection is reset, as the kernel does for a dead process with unread data
    Stop,
    FailedStartFromATimer,
    FailedStartInsideStopApp,
};
Q_DECLARE_METATYPE(Ending)

// How often stopApp comes for each way a link ends, and that isConnect() is false in
// every report and after it: a receiver that reconnects must be able to tell whether its
// start() worked.
void tst_ZORPLKChatClient::isConnectIsFalseInsideStopApp_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("reports");
    QTest::newRow("PLK closes") << Ending::PLKCloses << 2;
    QTest::newRow("PLK killed") << Ending::PLKKilled << 2;
    QTest::newRow("stop()") << Ending::Stop << 1;
    QTest::newRow("failed start() from a timer") << Ending::FailedStartFromATimer << 1;
    QTest::newRow("failed start() inside stopApp") << Ending::FailedStartInsideStopApp << 2;
}

void tst_ZORPLKChatClient::isConnectIsFalseInsideStopApp()
{
    QFETCH(Ending, ending);
    QFETCH(int, reports);
    const RefusingPort refusing;
    const quint16 deadPort = refusing.port();
    FakePLK plk;
    if (ending != Ending::FailedStartFromATimer)
        connectTo(plk);

    QVector<bool> inside; // isConnect() in each stopApp
    QVector<bool> afterRestart; // isConnect() right after a start() made in stopApp
    const auto connection = connect(&client(), &ZORPLKChatClient::stopApp, this, [&] {
        inside << client().isConnect();
        if (ending == Ending::FailedStartInsideStopApp) {
            client().start(deadPort);
            afterRestart << client().isConnect();
        }
    });
    switch (ending) {
    case Ending::PLKCloses:
        plk.closePeer();
        break;
    case Ending::PLKKilled:
        // bytes left unread in the peer's kernel buffer make its close a reset
        QObject::disconnect(plk.peer, &QTcpSocket::readyRead, nullptr, nullptr);
        plk.peer->setReadBufferSize(1);
        client().sendMessageToPLK(testMessage(1, "unread"));
        QTRY_VERIFY(plk.peer->bytesAvailable() > 0);
        plk.peer->abort();
        break;
    case Ending::Stop:
        client().stop();
        break;
    case Ending::FailedStartFromATimer:
        QTimer::singleShot(10, this, [&] { client().start(deadPort); });
        break;
    case Ending::FailedStartInsideStopApp:
        plk.closePeer();
        break;
    }
    QTRY_COMPARE(inside.size(), reports);
    QTest::qWait(100); // no late repeat
    disconnect(connection);
    QCOMPARE(inside.size(), reports);
    QCOMPARE(inside, QVector<bool>(reports, false));
    QVERIFY(!client().isConnect());
    if (ending == Ending::FailedStartInsideStopApp)
        QCOMPARE(afterRestart, QVector<bool>(reports, false));
}

QTEST_MAIN(tst_ZORPLKChatClient)
#include "tst_zorplkchatclient.moc"
