// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The reconnector without a socket: the delays of a policy, and the count of an
// outage's attempts with what resets it. Attempts are recorded, not made; the timed
// cases use a policy of a few milliseconds and generous bounds.
#include "ZORPLKReconnector_p.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using Policy = ZORPLKChatClient::ReconnectPolicy;
} // namespace
Q_DECLARE_METATYPE(Policy)
namespace {

constexpr quint16 Port = 4242;
// How long a few attempts of a millisecond each may take on a loaded or emulated machine.
constexpr int WithinMs = 10000;

Policy policy(int firstDelayMs, double factor, int maxDelayMs, double jitter, int maxAttempts = 0)
{
    Policy p;
    p.enabled = true;
    p.firstDelayMs = firstDelayMs;
    p.factor = factor;
    p.maxDelayMs = maxDelayMs;
    p.jitter = jitter;
    p.maxAttempts = maxAttempts;
    return p;
}

// A reconnector whose link is down unless said otherwise, and which counts the
// attempts handed to it.
struct Fixture
{
    bool busy = false;
    QList<quint16> attempts;
    ZORPLKReconnector reconnector { [this] { return busy; },
        [this](quint16 port) { attempts.append(port); } };
    QSignalSpy scheduled { &reconnector, &ZORPLKReconnector::scheduled };
    QSignalSpy gaveUp { &reconnector, &ZORPLKReconnector::gaveUp };

    explicit Fixture(const Policy &p)
    {
        reconnector.setPolicy(p);
        reconnector.hostStarts(Port);
    }
    QList<int> scheduledAttempts() const
    {
        QList<int> numbers;
        for (const QList<QVariant> &args : scheduled)
            numbers.append(args.at(0).toInt());
        return numbers;
    }
};

// Waits long: nothing else is due then.
const Policy Slow = policy(60000, 2, 60000, 0);

} // namespace

class tst_ZORPLKReconnector : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void policyCopiesEveryField_data();
    void policyCopiesEveryField();
    void delays_data();
    void delays();
    void outageGivesUpAfterItsAttempts();
    void connectionResetsTheCount();
    void nothingIsScheduled_data();
    void nothingIsScheduled();
    void hostCallDefersTheScheduling();
    void waitingAttemptIsCancelled_data();
    void waitingAttemptIsCancelled();
    void startAfterGivingUpBeginsAnew();
};

void tst_ZORPLKReconnector::policyCopiesEveryField_data()
{
    QTest::addColumn<QString>("by");
    QTest::newRow("copy") << "copy";
    QTest::newRow("assignment") << "assignment";
    QTest::newRow("the reconnector's") << "reconnector";
}

// The policy's copies are written by hand, since it keeps room for later settings.
void tst_ZORPLKReconnector::policyCopiesEveryField()
{
    QFETCH(QString, by);

    const Policy set = policy(123, 1.5, 4567, 0.25, 8);
    const auto check = [](const Policy &copy) {
        QCOMPARE(copy.enabled, true);
        QCOMPARE(copy.firstDelayMs, 123);
        QCOMPARE(copy.factor, 1.5);
        QCOMPARE(copy.maxDelayMs, 4567);
        QCOMPARE(copy.jitter, 0.25);
        QCOMPARE(copy.maxAttempts, 8);
    };
    if (by == "copy") {
        const Policy copy(set);
        check(copy);
    } else if (by == "assignment") {
        Policy copy;
        copy = set;
        check(copy);
    } else {
        Fixture f(set);
        check(f.reconnector.policy());
    }
}

void tst_ZORPLKReconnector::delays_data()
{
    QTest::addColumn<Policy>("policy");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<double>("spread");
    QTest::addColumn<int>("delayMs");

    QTest::newRow("first") << policy(500, 2, 30000, 0) << 1 << 0.0 << 500;
    QTest::newRow("third doubles twice") << policy(500, 2, 30000, 0) << 3 << 0.0 << 2000;
    QTest::newRow("capped") << policy(500, 2, 30000, 0) << 10 << 0.0 << 30000;
    QTest::newRow("far past the cap") << policy(500, 2, 30000, 0) << 5000 << 0.0 << 30000;
    QTest::newRow("factor below 1 taken as 1") << policy(500, 0.5, 30000, 0) << 4 << 0.0 << 500;
    QTest::newRow("jitter down") << policy(1000, 2, 30000, 0.1) << 1 << -1.0 << 900;
    QTest::newRow("jitter up") << policy(1000, 2, 30000, 0.1) << 1 << 0.5 << 1050;
    QTest::newRow("jitter never above the cap") << policy(1000, 2, 1000, 0.5) << 1 << 1.0 << 1000;
    QTest::newRow("jitter above 1 taken as 1") << policy(1000, 2, 30000, 5) << 1 << -1.0 << 0;
    QTest::newRow("negative jitter taken as 0") << policy(1000, 2, 30000, -1) << 1 << -1.0 << 1000;
    QTest::newRow("negative first delay") << policy(-5, 2, 30000, 0) << 2 << 0.0 << 0;
    QTest::newRow("negative cap") << policy(500, 2, -1, 0) << 1 << 0.0 << 0;
}

void tst_ZORPLKReconnector::delays()
{
    QFETCH(Policy, policy);
    QFETCH(int, attempt);
    QFETCH(double, spread);
    QFETCH(int, delayMs);
    QCOMPARE(ZORPLKReconnector::delayMs(policy, attempt, spread), delayMs);
}

// Each attempt that finds the link still down schedules the next, up to maxAttempts;
// then the reconnector gives up, once.
void tst_ZORPLKReconnector::outageGivesUpAfterItsAttempts()
{
    Fixture f(policy(1, 1, 1, 0, 3));
    f.reconnector.linkEnded();
    QTRY_COMPARE_WITH_TIMEOUT(f.gaveUp.size(), 1, WithinMs);
    QCOMPARE(f.attempts, (QList<quint16> { Port, Port, Port }));
    QCOMPARE(f.scheduledAttempts(), (QList<int> { 1, 2, 3 }));
    QCOMPARE(f.gaveUp.first().at(0).toInt(), 3);
    f.reconnector.linkEnded(); // the second report of the same ending
    QTest::qWait(20);
    QCOMPARE(f.gaveUp.size(), 1);
    QCOMPARE(f.attempts.size(), 3);
}

void tst_ZORPLKReconnector::connectionResetsTheCount()
{
    Fixture f(Slow);
    f.reconnector.linkEnded();
    f.reconnector.linkEnded(); // a second report while the attempt waits: no new outage
    QCOMPARE(f.scheduledAttempts(), (QList<int> { 1 }));
    f.reconnector.linkUp();
    QVERIFY(!f.reconnector.isWaiting());
    f.reconnector.linkEnded();
    QCOMPARE(f.scheduledAttempts(), (QList<int> { 1, 1 }));
}

void tst_ZORPLKReconnector::nothingIsScheduled_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("stopped");

    QTest::newRow("policy off") << false << false << false;
    QTest::newRow("link up or an attempt running") << true << true << false;
    QTest::newRow("stopped by the host") << true << false << true;
}

void tst_ZORPLKReconnector::nothingIsScheduled()
{
    QFETCH(bool, enabled);
    QFETCH(bool, busy);
    QFETCH(bool, stopped);

    Policy p = Slow;
    p.enabled = enabled;
    Fixture f(p);
    f.busy = busy;
    if (stopped)
        f.reconnector.hostStops();
    f.reconnector.linkEnded();
    QVERIFY(!f.reconnector.isWaiting());
    QCOMPARE(f.scheduled.size(), 0);
}

// An ending from inside a host call leaves the scheduling to the caller, once the
// call is done and its own attempt is known.
void tst_ZORPLKReconnector::hostCallDefersTheScheduling()
{
    Fixture f(Slow);
    {
        const ZORPLKReconnector::HostCall call(f.reconnector);
        f.reconnector.linkEnded();
        QCOMPARE(f.scheduled.size(), 0);
    }
    f.reconnector.scheduleIfDown();
    QCOMPARE(f.scheduledAttempts(), (QList<int> { 1 }));
}

void tst_ZORPLKReconnector::waitingAttemptIsCancelled_data()
{
    QTest::addColumn<QString>("by");
    QTest::newRow("stop") << "stop";
    QTest::newRow("a start") << "start";
    QTest::newRow("a disabled policy") << "policy";
}

void tst_ZORPLKReconnector::waitingAttemptIsCancelled()
{
    QFETCH(QString, by);

    Fixture f(Slow);
    f.reconnector.linkEnded();
    QVERIFY(f.reconnector.isWaiting());
    if (by == "stop")
        f.reconnector.hostStops();
    else if (by == "start")
        f.reconnector.hostStarts(Port);
    else
        f.reconnector.setPolicy(Policy());
    QVERIFY(!f.reconnector.isWaiting());
}

// A start after the reconnection gave up counts anew; a start during an outage does not.
void tst_ZORPLKReconnector::startAfterGivingUpBeginsAnew()
{
    Fixture f(policy(60000, 1, 60000, 0, 1));
    f.reconnector.linkEnded();
    f.reconnector.hostStarts(Port); // replaces the waiting attempt, keeps the count
    f.reconnector.scheduleIfDown();
    QCOMPARE(f.gaveUp.size(), 1);
    f.reconnector.hostStarts(Port);
    f.reconnector.scheduleIfDown();
    QCOMPARE(f.scheduledAttempts(), (QList<int> { 1, 1 }));
}

QTEST_GUILESS_MAIN(tst_ZORPLKReconnector)
#include "tst_zorplkreconnector.moc"
