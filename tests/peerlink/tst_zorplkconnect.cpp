// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "FakePLK.h"
#include "NoFreeDescriptors.h"
#include "../WarningCatcher.h"

#include "ZORPLKChatClient.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <thread>

using Failure = ZORPLKChatClient::ConnectFailure;
using Lost = IPLKMessageAcceptor::LostReason;
// Lets a QSignalSpy argument be read back with value<Failure>(), as the test of the attempt limit
// does.
Q_DECLARE_METATYPE(Failure)

namespace {

ZORPLKChatClient &client() { return ZORPLKChatClient::GetInstance(); }

constexpr int Request = 20001; // PLK's requests, answered by the handler below

// A call of the non-blocking start returns well before any connection attempt could
// take its time; the bound is generous for slow and emulated machines.
constexpr qint64 ReturnsAtOnceMs = 250;
// How long the reconnection's attempts may take to come, on a loaded or emulated machine.
constexpr int ReconnectsWithinMs = 30000;

// What an acceptor of the host hears, in order.
class RecordingAcceptor : public IPLKMessageAcceptor
{
public:
    void Accept(const QString &payload, quint64 id) override
    {
        // The id is filled in first, so a payload that itself holds "%1" is inserted unchanged. Id
        // 7 with payload "yes" gives "accept 7 yes".
        events << QStringLiteral("accept %1 %2").arg(id).arg(payload);
    }
    void RequestSent(quint64 id) override { events << QStringLiteral("sent %1").arg(id); }
    void RequestLost(LostReason reason, quint64 id) override
    {
        // A reason other than NotSent is written as "linkended", so the tests tell apart a request
        // that did not go out and one whose link ended before the answer.
        events << QStringLiteral("%1 %2")
                      .arg(reason == LostReason::NotSent ? QStringLiteral("notsent")
                                                         : QStringLiteral("linkended"))
                      .arg(id);
    }
    QStringList events;
};

// The signals of one attempt, in order, as text.
class Outcomes : public QObject
{
public:
    Outcomes()
    {
        // Connecting with this as the context object ends the subscription when the recorder is
        // destroyed, which matters because the client lives on. An event is heard from
        // construction on, so the recorder has to exist before the attempt starts.
        connect(&client(), &ZORPLKChatClient::connectChanged, this,
            [this](bool up) { events << (up ? QStringLiteral("up") : QStringLiteral("down")); });
        connect(&client(), &ZORPLKChatClient::connectFailed, this,
            [this](Failure why) { events << QStringLiteral("failed %1").arg(int(why)); });
        connect(&client(), &ZORPLKChatClient::stopApp, this,
            [this] { events << QStringLiteral("stopApp"); });
    }
    static QString failed(Failure why) { return QStringLiteral("failed %1").arg(int(why)); }
    bool waitFor(int count, int ms = 10000)
    {
        // Succeeds at count or more events, so it can't show that nothing further came. Callers
        // that need an exact list wait a little longer and compare the whole of it.
        return QTest::qWaitFor([this, count] { return events.size() >= count; }, ms);
    }
    QStringList events;
};

// Delays short enough for a test and, with jitter at 0, exact: 40, 80, 160, and then 160 again
// because 320 is over the maximum. Tests that need the attempts to go on until PLK is back or
// stop() is called leave maxAttempts at 0.
ZORPLKChatClient::ReconnectPolicy quickPolicy(int maxAttempts = 0)
{
    ZORPLKChatClient::ReconnectPolicy policy;
    policy.enabled = true;
    policy.firstDelayMs = 40;
    policy.factor = 2;
    policy.maxDelayMs = 160;
    policy.jitter = 0;
    policy.maxAttempts = maxAttempts;
    return policy;
}

} // namespace

class tst_ZORPLKConnect : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void connectReturnsAtOnce_data();
    void connectReturnsAtOnce();
    void stopDuringAnAttemptEndsIt();
    void startOnTheSamePortDuringAnAttemptJoinsIt();
    void startOnAnotherPortDuringAnAttemptReplacesIt();
    void blockingStartWaitsForTheRunningAttempt_data();
    void blockingStartWaitsForTheRunningAttempt();
    void sendWhileConnectingIsASendWithoutALink();

    void everyAcceptorHearsWhetherItsRequestIsAnswered();
    void connectionIdNamesEachLink();
    void answerBoundToAnEndedConnectionIsDropped();
    void answerBoundFromAnotherThreadFollowsTheSameRule();

    void reconnectsByItselfWithGrowingDelays();
    void reconnectionIsOffByDefault();
    void jitterSpreadsEitherWay();
    void oneEndingIsOneOutage();
    void stopEndsTheReconnection();
    void limitOfAttemptsEndsTheReconnection();

private:
    std::unique_ptr<FakePLK> connected();
};

void tst_ZORPLKConnect::init()
{
    // Long enough that an attempt doesn't time out by accident. The row that needs a timeout
    // lowers it, and this line undoes that for the next test, since cleanup() leaves the timeout
    // alone.
    client().setConnectTimeout(30000);
    client().setReconnectPolicy({});
}

void tst_ZORPLKConnect::cleanup()
{
    // The handlers go first: they hold references to locals of the test that has just returned,
    // and the wait below runs the event loop, where a late line could still reach them.
    // Reconnection is switched off before stop() so that no new link can come up during that wait.
    client().factoryCenter().Clear();
    client().setReconnectPolicy({});
    client().stop();
    QTRY_VERIFY(!client().isConnect());
}

// Gives the caller a listener with a link already up on both sides, or null when that fails.
// QVERIFY can't be used in a function that returns a value, so callers have to check the pointer
// themselves. The caller owns the listener and must keep it for as long as the link is needed.
std::unique_ptr<FakePLK> tst_ZORPLKConnect::connected()
{
    auto plk = std::make_unique<FakePLK>();
    client().start(plk->port());
    if (!client().isConnect() || !plk->waitForPeer())
        return {};
    return plk;
}

enum class Target { Listening, Refusing, NeverCompleting, FailingInsideTheCall };
// Needed for addColumn<Target>() and QFETCH, which carry the value by its metatype. The macro has
// to stand at global scope, so the enum is outside the unnamed namespace.
Q_DECLARE_METATYPE(Target)

void tst_ZORPLKConnect::connectReturnsAtOnce_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("listening") << Target::Listening << QStringList { "up" };
    QTest::newRow("refusing") << Target::Refusing
                              << QStringList { Outcomes::failed(Failure::Refused), "stopApp" };
    QTest::newRow("never completing")
        << Target::NeverCompleting
        << QStringList { Outcomes::failed(Failure::TimedOut), "stopApp" };
    // The socket fails before connectToHost() returns: still told from the event loop.
    QTest::newRow("failing inside the call")
        << Target::FailingInsideTheCall
        << QStringList { Outcomes::failed(Failure::SocketError), "stopApp" };
}

void tst_ZORPLKConnect::connectReturnsAtOnce()
{
    QFETCH(Target, target);
    QFETCH(QStringList, expected);
    FakePLK listening;
    const RefusingPort refusing;
    std::unique_ptr<FullListener> full;
    std::unique_ptr<NoFreeDescriptors> noDescriptors;
    quint16 port = listening.port();
    if (target == Target::FailingInsideTheCall) {
        noDescriptors = std::make_unique<NoFreeDescriptors>();
        if (!noDescriptors->active())
            QSKIP("this system gives no way to run out of file descriptors");
    } else if (target == Target::Refusing) {
        port = refusing.port();
    } else if (target == Target::NeverCompleting) {
        full = std::make_unique<FullListener>();
        if (!full->stalls())
            QSKIP("this system completes or refuses every connection to a full listener");
        port = full->port();
        client().setConnectTimeout(600);
    }

    Outcomes outcomes;
    QElapsedTimer clock;
    clock.start();
    client().connectToPLK(port);
    const qint64 callMs = clock.elapsed();
    noDescriptors.reset();
    QVERIFY2(callMs < ReturnsAtOnceMs, QByteArray::number(callMs));
    QVERIFY(!client().isConnect());
    QVERIFY(outcomes.events.isEmpty()); // never from inside the call
    QVERIFY(outcomes.waitFor(expected.size()));
    QTest::qWait(50); // nothing more comes
    QCOMPARE(outcomes.events, expected);
    QCOMPARE(client().isConnect(), target == Target::Listening);
    if (target == Target::NeverCompleting)
        QVERIFY2(clock.elapsed() >= 550, QByteArray::number(clock.elapsed()));
    if (target == Target::Listening) {
        QVERIFY(listening.waitForPeer());
        QVERIFY(client().sendMessageToPLK(testMessage(1, "up")) != 0);
        QVERIFY(listening.waitForLines(1));
    }
}

void tst_ZORPLKConnect::stopDuringAnAttemptEndsIt()
{
    FakePLK plk;
    Outcomes outcomes;
    client().connectToPLK(plk.port());
    client().stop(); // before the event loop has seen the connection
    // Compared without running the event loop, so stop() has to report the ended attempt before it
    // returns.
    QCOMPARE(outcomes.events, (QStringList { Outcomes::failed(Failure::Stopped), "stopApp" }));
    QTest::qWait(100);
    QCOMPARE(outcomes.events.size(), 2); // no connection comes up afterwards
    QVERIFY(!client().isConnect());
    client().stop(); // nothing runs: nothing to report
    QCOMPARE(outcomes.events.size(), 2);
}

void tst_ZORPLKConnect::startOnTheSamePortDuringAnAttemptJoinsIt()
{
    FakePLK plk;
    Outcomes outcomes;
    client().connectToPLK(plk.port());
    client().connectToPLK(plk.port());
    QVERIFY(outcomes.waitFor(1));
    QTest::qWait(50);
    // One "up" and no failure: the second call neither restarts the attempt nor reports an ending.
    // The listener's count is polled because its side of the connection may be handled later than
    // the client's.
    QCOMPARE(outcomes.events, QStringList { "up" });
    QTRY_COMPARE(plk.connections, 1);
}

void tst_ZORPLKConnect::startOnAnotherPortDuringAnAttemptReplacesIt()
{
    FakePLK first;
    FakePLK second;
    Outcomes outcomes;
    client().connectToPLK(first.port());
    client().connectToPLK(second.port());
    // The first attempt's ending is reported from inside the second call, before the new attempt
    // has an outcome. That makes two events, so the "up" of the second port is the third.
    QCOMPARE(outcomes.events, (QStringList { Outcomes::failed(Failure::PortChanged), "stopApp" }));
    QVERIFY(outcomes.waitFor(3));
    QCOMPARE(outcomes.events.last(), QStringLiteral("up"));
    QVERIFY(second.waitForPeer());
    QVERIFY(client().sendMessageToPLK(testMessage(1, "to the second")) != 0);
    QVERIFY(second.waitForLines(1));
    QTest::qWait(50);
    // Checks lines and not connections, because the first listener may have accepted the abandoned
    // attempt before it was dropped.
    QVERIFY(first.lines.isEmpty());
}

void tst_ZORPLKConnect::blockingStartWaitsForTheRunningAttempt_data()
{
    QTest::addColumn<Target>("target");
    QTest::newRow("listening") << Target::Listening;
    QTest::newRow("never completing") << Target::NeverCompleting;
}

void tst_ZORPLKConnect::blockingStartWaitsForTheRunningAttempt()
{
    QFETCH(Target, target);
    if (target == Target::NeverCompleting) {
        // Half of the attempt's time has passed when start() joins it: start() waits
        // for the other half, not for a whole connect timeout again.
        const FullListener full;
        if (!full.stalls())
            QSKIP("this system completes or refuses every connection to a full listener");
        client().setConnectTimeout(4000);
        Outcomes outcomes;
        QElapsedTimer clock;
        clock.start();
        client().connectToPLK(full.port());
        QTest::qWait(2000);
        QVERIFY(outcomes.events.isEmpty());
        QElapsedTimer blocked;
        blocked.start();
        client().start(full.port());
        QVERIFY2(blocked.elapsed() < 3500, QByteArray::number(blocked.elapsed()));
        QVERIFY2(clock.elapsed() >= 3900, QByteArray::number(clock.elapsed()));
        QCOMPARE(outcomes.events, (QStringList { Outcomes::failed(Failure::TimedOut), "stopApp" }));
        return;
    }
    FakePLK plk;
    Outcomes outcomes;
    client().connectToPLK(plk.port());
    client().start(plk.port());
    QVERIFY(client().isConnect());
    QCOMPARE(outcomes.events, QStringList { "up" });
    QTRY_COMPARE(plk.connections, 1);
}

void tst_ZORPLKConnect::sendWhileConnectingIsASendWithoutALink()
{
    FakePLK plk;
    client().connectToPLK(plk.port());
    auto acceptor = std::make_shared<RecordingAcceptor>();
    // No event loop has run since connectToPLK(), so there is no link yet. Each of the two sends
    // returns 0 and gives its acceptor a pair of events, so indexes 0 and 2 are "sent" and 1 and 3
    // are "notsent".
    const quint64 id = client().sendMessageToPLK(testMessage(1, "too early"), acceptor);
    QCOMPARE(client().sendMessageToPLK(testMessage(1, "too early"), acceptor), quint64(0));
    QCOMPARE(id, quint64(0));
    QCOMPARE(acceptor->events.size(), 4); // sent, not sent: twice
    QVERIFY(acceptor->events[1].startsWith("notsent "));
    QTRY_VERIFY(client().isConnect());
    QVERIFY(client().sendMessageToPLK(testMessage(1, "in time")) != 0);
    QVERIFY(plk.waitForLines(1));
    // The early messages were not queued: once the link is up, just the one sent over it arrives.
    QCOMPARE(plk.lines.size(), 1);
}

// An acceptor written against the interface alone, as a host writes one.
void tst_ZORPLKConnect::everyAcceptorHearsWhetherItsRequestIsAnswered()
{
    auto neverSent = std::make_shared<RecordingAcceptor>();
    const quint64 idWithoutLink =
        quint64(client().sendMessageToPLK(testMessage(1, "x"), neverSent));
    QCOMPARE(idWithoutLink, quint64(0));
    QCOMPARE(neverSent->events.size(), 2);
    QVERIFY(neverSent->events[1].startsWith("notsent "));

    std::unique_ptr<FakePLK> plk = connected();
    QVERIFY(plk);
    auto answered = std::make_shared<RecordingAcceptor>();
    auto unanswered = std::make_shared<RecordingAcceptor>();
    const quint64 a = client().sendMessageToPLK(testMessage(1, "a"), answered);
    const quint64 b = client().sendMessageToPLK(testMessage(1, "b"), unanswered);
    QVERIFY(plk->waitForLines(2));
    plk->sendLine(1, false, a, "yes");
    QTRY_COMPARE(answered->events.size(), 2);
    QStringList lostWhenStopAppCame;
    QObject context;
    // Copies the acceptor's events at the moment of stopApp, which fixes the order of the two
    // notifications. The local context object ends this connection with the test, as the lambda
    // refers to locals.
    connect(&client(), &ZORPLKChatClient::stopApp, &context,
        [&] { lostWhenStopAppCame = unanswered->events; });
    plk->closePeer();
    QTRY_VERIFY(!client().isConnect());
    // A request that has had its answer is finished, so the end of the link adds nothing to its
    // events.
    QCOMPARE(answered->events,
        (QStringList { QStringLiteral("sent %1").arg(a), QStringLiteral("accept %1 yes").arg(a) }));
    const QStringList lost { QStringLiteral("sent %1").arg(b),
        QStringLiteral("linkended %1").arg(b) };
    QCOMPARE(unanswered->events, lost);
    QCOMPARE(lostWhenStopAppCame, lost); // told before the host hears of the end
    QCOMPARE(neverSent->events.size(), 2); // told once: not again when a link ends
}

void tst_ZORPLKConnect::connectionIdNamesEachLink()
{
    QCOMPARE(client().connectionId(), quint64(0));
    quint64 seenInAccept = 0;
    quint64 liveInAccept = 0;
    client().factoryCenter().Register(EnMessageFromPLKCategory(Request),
        std::make_shared<CallbackCreator>([&](const QString &, quint64) {
            // Both ids are taken inside the dispatch: the connection the line came in on, and the
            // one that is live. They agree here because the link is still up; 0 doubles as the
            // mark that the handler has not run.
            seenInAccept = client().lineConnectionId();
            liveInAccept = client().connectionId();
        }));
    std::unique_ptr<FakePLK> first = connected();
    QVERIFY(first);
    const quint64 firstId = client().connectionId();
    QVERIFY(firstId != 0);
    first->sendLine(Request, true, 7, "ping");
    QTRY_VERIFY(seenInAccept != 0);
    QCOMPARE(seenInAccept, firstId);
    QCOMPARE(liveInAccept, firstId);
    QCOMPARE(client().lineConnectionId(), quint64(0)); // outside a dispatch

    client().stop();
    QCOMPARE(client().connectionId(), quint64(0));
    std::unique_ptr<FakePLK> second = connected();
    QVERIFY(second);
    // A later link gets a larger id, so an id kept from an earlier link can't match it. The test
    // asks for larger, not for the next number.
    QVERIFY(client().connectionId() > firstId);
}

void tst_ZORPLKConnect::answerBoundToAnEndedConnectionIsDropped()
{
    QList<QPair<quint64, quint64>> requests; // PLK's id, its connection
    client().factoryCenter().Register(EnMessageFromPLKCategory(Request),
        std::make_shared<CallbackCreator>([&](const QString &, quint64 id) {
            // The handler just notes where the request came from and leaves the answer for later,
            // like a host that needs time. The connection id must be taken here, since
            // lineConnectionId() is 0 outside a dispatch.
            requests.append({ id, client().lineConnectionId() });
        }));
    auto first = std::make_unique<FakePLK>();
    const quint16 port = first->port();
    client().start(port);
    QVERIFY(first->waitForPeer());
    first->sendLine(Request, true, 41, "on the first");
    first->sendLine(Request, true, 42, "answered in time");
    QTRY_COMPARE(requests.size(), 2);
    // An answer on the same connection goes out.
    auto inTime = testMessage(1, "in time", 42);
    // An answer returns the id of the request it answers, here 42, which is PLK's number and not
    // one issued by the client.
    QCOMPARE(client().sendMessageOnConnection(requests[1].second, inTime), quint64(42));
    QVERIFY(first->waitForLines(1));

    // PLK restarts on the same port before the handler has answered.
    first.reset();
    // The client has to notice the end of the old link before start() is called again on the same
    // port.
    QTRY_VERIFY(!client().isConnect());
    FakePLK second(port);
    QVERIFY(second.server.isListening());
    client().start(port);
    QVERIFY(second.waitForPeer());
    // Created after the reconnect, so that the one warning counted below is the one for the
    // dropped answer.
    WarningCatcher warnings;
    auto late = std::make_shared<RecordingAcceptor>();
    // A link to the same port is live again, but the answer is bound to the earlier connection's
    // id and so must not reach the restarted PLK, to which request 41 means nothing.
    QCOMPARE(client().sendMessageOnConnection(requests[0].second, testMessage(1, "late", 41), late),
        quint64(0));
    QCOMPARE(warnings.warnings().size(), 1);
    QVERIFY2(warnings.warnings()[0].contains("dropped"), qPrintable(warnings.warnings()[0]));
    // An answer's acceptor hears at once that no answer comes to it, and nothing more.
    QCOMPARE(late->events, (QStringList { "sent 0", "notsent 0" }));
    // A request bound to the ended connection is not sent either, and says so.
    auto request = std::make_shared<RecordingAcceptor>();
    QCOMPARE(client().sendMessageOnConnection(requests[0].second, testMessage(1, "req"), request),
        quint64(0));
    QCOMPARE(request->events.size(), 2);
    QVERIFY(request->events[1].startsWith("notsent "));
    // 0 is the id reported when there is no link, so it names no connection and nothing is sent,
    // even with a live link.
    QCOMPARE(client().sendMessageOnConnection(0, testMessage(1, "nowhere")), quint64(0));
    QTest::qWait(100);
    QVERIFY(second.lines.isEmpty());
}

void tst_ZORPLKConnect::answerBoundFromAnotherThreadFollowsTheSameRule()
{
    std::unique_ptr<FakePLK> first = connected();
    QVERIFY(first);
    const quint64 old = client().connectionId();
    client().stop();
    std::unique_ptr<FakePLK> second = connected();
    QVERIFY(second);
    const quint64 current = client().connectionId();
    WarningCatcher warnings;
    std::thread worker([&] {
        client().sendMessageOnConnection(old, testMessage(1, "stale", 5));
        client().sendMessageOnConnection(current, testMessage(1, "fresh", 6));
    });
    // join() blocks this thread without running its event loop, so a send from the worker must
    // return without waiting for that loop. The "fresh" line may go out only once waitForLines()
    // runs it.
    worker.join();
    QVERIFY(second->waitForLines(1));
    QTest::qWait(50);
    QCOMPARE(second->lines.size(), 1);
    QCOMPARE(second->lastLine().payload, QStringLiteral("fresh"));
    QCOMPARE(warnings.warnings().size(), 1);
}

void tst_ZORPLKConnect::reconnectsByItselfWithGrowingDelays()
{
    client().setReconnectPolicy(quickPolicy());
    // While PLK is away its port is free: a test running beside this one may take it
    // for a listener that never accepts, and an attempt then lasts its whole connect
    // timeout. A short one keeps such an attempt from using up the test's time; the
    // delays between attempts, which this test is about, do not depend on it.
    client().setConnectTimeout(2000);
    auto plk = std::make_unique<FakePLK>();
    const quint16 port = plk->port();
    client().connectToPLK(port);
    QTRY_VERIFY_WITH_TIMEOUT(client().isConnect(), ReconnectsWithinMs);
    QSignalSpy scheduled(&client(), &ZORPLKChatClient::reconnectScheduled);
    QSignalSpy changed(&client(), &ZORPLKChatClient::connectChanged);

    for (int outage = 0; outage < 2; ++outage) {
        scheduled.clear();
        plk.reset(); // PLK goes away: its port refuses
        QTRY_VERIFY_WITH_TIMEOUT(scheduled.count() >= 5, ReconnectsWithinMs);
        QList<int> delays;
        for (int i = 0; i < scheduled.count(); ++i) {
            QCOMPARE(scheduled[i][0].toInt(), i + 1);
            delays << scheduled[i][1].toInt();
        }
        QCOMPARE(delays.mid(0, 5), (QList<int> { 40, 80, 160, 160, 160 }));
        plk = std::make_unique<FakePLK>(port); // and comes back on the same port
        QVERIFY(plk->server.isListening());
        QTRY_VERIFY_WITH_TIMEOUT(client().isConnect(), ReconnectsWithinMs);
        QVERIFY(plk->waitForPeer());
    }
    QCOMPARE(changed.count(), 4); // down, up, down, up
    QVERIFY(changed.last().at(0).toBool());
}

// Delays of 20 ms spread by half: some shorter and some longer than 20 ms, none
// beyond the spread.
void tst_ZORPLKConnect::jitterSpreadsEitherWay()
{
    ZORPLKChatClient::ReconnectPolicy policy = quickPolicy();
    policy.firstDelayMs = 20;
    policy.factor = 1;
    policy.maxDelayMs = 40;
    policy.jitter = 0.5;
    client().setReconnectPolicy(policy);
    const RefusingPort refusing;
    QSignalSpy scheduled(&client(), &ZORPLKChatClient::reconnectScheduled);
    client().connectToPLK(refusing.port());
    QTRY_VERIFY_WITH_TIMEOUT(scheduled.count() >= 40, ReconnectsWithinMs);
    client().stop();
    int shorter = 0;
    int longer = 0;
    for (const QList<QVariant> &attempt : qAsConst(scheduled)) {
        const int delay = attempt[1].toInt();
        QVERIFY2(delay >= 10 && delay <= 30, QByteArray::number(delay));
        shorter += delay < 20;
        longer += delay > 20;
    }
    QVERIFY2(shorter > 0 && longer > 0,
        qPrintable(QStringLiteral("%1 shorter, %2 longer").arg(shorter).arg(longer)));
}

void tst_ZORPLKConnect::reconnectionIsOffByDefault()
{
    std::unique_ptr<FakePLK> plk = connected();
    QVERIFY(plk);
    QSignalSpy scheduled(&client(), &ZORPLKChatClient::reconnectScheduled);
    plk->closePeer();
    QTRY_VERIFY_WITH_TIMEOUT(!client().isConnect(), ReconnectsWithinMs);
    QTest::qWait(200);
    QCOMPARE(scheduled.count(), 0);
    // The listener is still there, so a reconnection would have succeeded and raised this count to
    // 2.
    QCOMPARE(plk->connections, 1);
}

// PLK's close is reported twice (stopApp); the reconnection counts it once.
void tst_ZORPLKConnect::oneEndingIsOneOutage()
{
    client().setReconnectPolicy(quickPolicy());
    std::unique_ptr<FakePLK> plk = connected();
    QVERIFY(plk);
    QSignalSpy scheduled(&client(), &ZORPLKChatClient::reconnectScheduled);
    QSignalSpy stopApp(&client(), &ZORPLKChatClient::stopApp);
    plk->closePeer(); // still listening: the first attempt connects
    QTRY_VERIFY_WITH_TIMEOUT(client().isConnect(), ReconnectsWithinMs);
    QTRY_COMPARE_WITH_TIMEOUT(plk->connections, 2, ReconnectsWithinMs);
    // A second count of the same ending would show up as another scheduled attempt, or as a first
    // delay other than 40 ms.
    QCOMPARE(scheduled.count(), 1);
    QCOMPARE(scheduled[0][0].toInt(), 1);
    QCOMPARE(scheduled[0][1].toInt(), 40);
    QVERIFY(stopApp.count() >= 1);
}

void tst_ZORPLKConnect::stopEndsTheReconnection()
{
    client().setReconnectPolicy(quickPolicy());
    auto plk = std::make_unique<FakePLK>();
    client().connectToPLK(plk->port());
    QTRY_VERIFY_WITH_TIMEOUT(client().isConnect(), ReconnectsWithinMs);
    QSignalSpy scheduled(&client(), &ZORPLKChatClient::reconnectScheduled);
    plk.reset();
    QTRY_VERIFY_WITH_TIMEOUT(scheduled.count() >= 2, ReconnectsWithinMs);
    client().stop();
    const int made = scheduled.count();
    QTest::qWait(400);
    QCOMPARE(scheduled.count(), made);

    // stop() on a live link starts no reconnection either.
    std::unique_ptr<FakePLK> again = connected();
    QVERIFY(again);
    scheduled.clear();
    client().stop();
    QTest::qWait(200);
    QCOMPARE(scheduled.count(), 0);
    QCOMPARE(again->connections, 1);

    // stop() while an attempt waits for its delay: that attempt never runs, although
    // PLK is back on its port by then.
    ZORPLKChatClient::ReconnectPolicy slow = quickPolicy();
    slow.firstDelayMs = 300;
    slow.maxDelayMs = 300;
    client().setReconnectPolicy(slow);
    std::unique_ptr<FakePLK> third = connected();
    QVERIFY(third);
    const quint16 port = third->port();
    scheduled.clear();
    third.reset();
    QTRY_COMPARE_WITH_TIMEOUT(scheduled.count(), 1, ReconnectsWithinMs);
    client().stop();
    FakePLK back(port);
    QVERIFY(back.server.isListening());
    QTest::qWait(800);
    QCOMPARE(back.connections, 0);
    QVERIFY(!client().isConnect());
    QCOMPARE(scheduled.count(), 1);
}

void tst_ZORPLKConnect::limitOfAttemptsEndsTheReconnection()
{
    client().setReconnectPolicy(quickPolicy(3));
    const RefusingPort refusing;
    QSignalSpy scheduled(&client(), &ZORPLKChatClient::reconnectScheduled);
    QSignalSpy gaveUp(&client(), &ZORPLKChatClient::reconnectGaveUp);
    QSignalSpy failed(&client(), &ZORPLKChatClient::connectFailed);
    client().connectToPLK(refusing.port()); // PLK is not there yet
    QTRY_COMPARE_WITH_TIMEOUT(gaveUp.count(), 1, ReconnectsWithinMs);
    QCOMPARE(gaveUp[0][0].toInt(), 3);
    QCOMPARE(scheduled.count(), 3);
    // The limit of 3 counts reconnection attempts and leaves out the first one, so 1 + 3 = 4
    // failures are reported. It also shows that reconnection starts after a failed first attempt,
    // with no link ever having been up.
    QCOMPARE(failed.count(), 4); // the host's attempt and three more
    QCOMPARE(failed[0][0].value<Failure>(), Failure::Refused);
    // Longer than the 160 ms maximum delay, so a fourth attempt or a second report of giving up
    // would be seen.
    QTest::qWait(300);
    QCOMPARE(scheduled.count(), 3);
    QCOMPARE(gaveUp.count(), 1);
    QVERIFY(!client().isConnect());
}

// Creates the application object whose event loop the waits rely on, then runs the slots. The moc
// include that follows is needed because the Q_OBJECT class is defined in a source file and not in
// a header.
QTEST_MAIN(tst_ZORPLKConnect)
#include "tst_zorplkconnect.moc"
