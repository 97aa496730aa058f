// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The chat client used from threads other than its own: sends and isConnect() work
// from anywhere, every other call is refused with a warning.

#include "FakePLK.h"
#include "../WarningCatcher.h"

#include "PLKMessageAcceptor.h"
#include "ZORPLKChatClient.h"
#include "ZORToPLKGatherCalcProgressMessage.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

// What is due arrives well within this, also on a shared machine under a sanitizer:
// a line missing this long after the last send or the last line is not coming.
constexpr int Soon = 5000; // ms
// How long the workers' calls may take in all, under a sanitizer.
constexpr int Patience = 60000; // ms
constexpr int Progress = 10035; // the category of a progress message

ZORPLKChatClient &client() { return ZORPLKChatClient::GetInstance(); }

// Runs work on a thread without an event loop, as a host's std::thread would, while
// this thread keeps running its own loop.
void runOnStdThread(const std::function<void()> &work)
{
    std::atomic<bool> done { false };
    std::thread thread([&] {
        work();
        done = true;
    });
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, Soon);
    thread.join();
    QVERIFY(finished);
}

QString threadText(const QThread *thread)
{
    return QStringLiteral("QThread(0x%1").arg(quintptr(thread), 0, 16);
}

} // namespace

class tst_ZORPLKThreads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void workersSendInOrder_data();
    void workersSendInOrder();
    void acceptorOfAWorkerRunsOnTheOwningThread();
    void sendQueuedWhileDownIsDropped();
    void isConnectReadsFromAnyThread();
    void wrongThreadCallsAreRefused_data();
    void wrongThreadCallsAreRefused();

private:
    void connectTo(FakePLK &plk);
};

void tst_ZORPLKThreads::initTestCase()
{
    client(); // owned by this thread from here on
}

void tst_ZORPLKThreads::cleanup()
{
    client().factoryCenter().Clear();
    client().stop();
    QTRY_VERIFY(!client().isConnect());
}

void tst_ZORPLKThreads::connectTo(FakePLK &plk)
{
    client().start(plk.port());
    QVERIFY(client().isConnect());
    QVERIFY(plk.waitForPeer());
}

void tst_ZORPLKThreads::workersSendInOrder_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("perThread");

    QTest::newRow("one worker, 100000 messages") << 1 << 100000;
    QTest::newRow("two workers at once, 50000 each") << 2 << 50000;
}

// Each worker reuses one progress message, as a host does: its payload is read at the
// call. Every line arrives whole, each worker's in the order of its calls, under the
// ids the owning thread issued one after another; the bytes are exactly the packets of
// those lines.
void tst_ZORPLKThreads::workersSendInOrder()
{
    QFETCH(int, threads);
    QFETCH(int, perThread);

    FakePLK plk;
    connectTo(plk);
    // The id the first worker line gets: one past an id taken here.
    client().sendMessageToPLK(testMessage(1, "fence"));
    QVERIFY(plk.waitForLines(1));
    const quint64 firstId = plk.lastLine().id + 1;

    std::atomic<int> running { threads };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, perThread, &running] {
            const auto progress = std::make_shared<ZORToPLKGatherCalcProgressMessage>();
            for (int i = 0; i < perThread; ++i) {
                progress->initProgressInfo(QStringLiteral("worker %1 step %2").arg(t).arg(i));
                client().sendMessageToPLK(progress);
            }
            --running;
        });
    }

    // Each line is checked as it arrives: the first one missing or out of order ends
    // the wait at once, and a line still missing a few seconds after the last send and
    // the last line is not coming.
    const int total = threads * perThread;
    QByteArray expected = ZORPLKPacketCodec::encode(plk.lines.first());
    std::vector<int> next(threads, 0);
    const auto check = [&](int k) -> QString {
        const QString where = QStringLiteral("line %1 of %2: ").arg(k).arg(total);
        const std::optional<ZORPLKMessageLine> line = ZORPLKMessageLine::parse(plk.lines[k]);
        if (!line)
            return where + "malformed: " + plk.lines[k].left(80);
        if (line->category != Progress || line->flag || line->id != firstId + quint64(k - 1))
            return where + "not the next progress line: " + plk.lines[k].left(80);
        const QStringList words = line->payload.split(QLatin1Char(' '));
        const int t = words.value(1).toInt();
        if (words.size() != 4 || t < 0 || t >= threads)
            return where + "not a worker's: " + line->payload.left(80);
        const QString wanted = QStringLiteral("ProgressInfo;worker %1 step %2").arg(t).arg(next[t]);
        if (line->payload != wanted)
            return where + line->payload.left(80) + ", expected " + wanted;
        ++next[t];
        expected += ZORPLKPacketCodec::encode(
            ZORPLKMessageLine::compose(Progress, false, line->id, line->payload));
        return {};
    };
    QString fault;
    int checked = 1;
    QElapsedTimer quiet; // since the last send or the last line
    quiet.start();
    QElapsedTimer all;
    all.start();
    while (fault.isEmpty() && checked < 1 + total) {
        QTest::qWait(5);
        if (running.load() > 0)
            quiet.restart();
        if (checked < plk.lines.size())
            quiet.restart();
        for (; fault.isEmpty() && checked < plk.lines.size(); ++checked)
            fault = check(checked);
        if (fault.isEmpty() && quiet.elapsed() > Soon)
            fault = QStringLiteral("line %1 of %2 missing %3 ms after the last send and line")
                        .arg(checked)
                        .arg(total)
                        .arg(quiet.elapsed());
        if (fault.isEmpty() && all.elapsed() > Patience)
            fault = QStringLiteral("the workers still sending after %1 ms").arg(all.elapsed());
    }
    // Joined before any check returns: a joinable thread must not be destroyed.
    QVERIFY(QTest::qWaitFor([&] { return running.load() == 0; }, Patience));
    for (std::thread &worker : workers)
        worker.join();
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QTest::qWait(50); // nothing after the last
    QCOMPARE(plk.lines.size(), 1 + total);
    QCOMPARE(plk.received.size(), expected.size());
    QVERIFY(plk.received == expected);
}

// The acceptor goes pending on the owning thread and the answer reaches it there.
void tst_ZORPLKThreads::acceptorOfAWorkerRunsOnTheOwningThread()
{
    FakePLK plk;
    connectTo(plk);
    std::atomic<QThread *> acceptedOn { nullptr };
    QString payload;
    runOnStdThread([&] {
        client().sendMessageToPLK(testMessage(10015, "ask"),
            std::make_shared<CallbackAcceptor>([&](const QString &p, quint64) {
                payload = p;
                acceptedOn = QThread::currentThread();
            }));
    });
    QVERIFY(plk.waitForLines(1));
    const ZORPLKMessageLine request = plk.lastLine();
    QCOMPARE(request.payload, QStringLiteral("ask"));
    plk.sendLine(20001, false, request.id, "answer");
    // Not QTRY_VERIFY: after its time, it waits twice as long again before failing.
    QVERIFY(QTest::qWaitFor([&] { return acceptedOn.load() != nullptr; }, Soon));
    QCOMPARE(acceptedOn.load(), QThread::currentThread());
    QCOMPARE(payload, QStringLiteral("answer"));
}

// Queued while the link is up and delivered after it ended, a send is dropped as any
// unconnected send is: its id is taken, nothing is written.
void tst_ZORPLKThreads::sendQueuedWhileDownIsDropped()
{
    FakePLK plk;
    connectTo(plk);
    client().sendMessageToPLK(testMessage(1, "before"));
    QVERIFY(plk.waitForLines(1));
    const quint64 before = plk.lastLine().id;

    std::thread worker([] { client().sendMessageToPLK(testMessage(1, "while down")); });
    worker.join();
    client().stop(); // ahead of the queued send, which this thread has not run yet
    QCoreApplication::sendPostedEvents();
    QVERIFY(!client().isConnect());

    client().start(plk.port());
    QVERIFY(client().isConnect());
    client().sendMessageToPLK(testMessage(1, "after"));
    QVERIFY(plk.waitForLines(2));
    QCOMPARE(plk.lines.size(), 2);
    QCOMPARE(plk.lastLine().payload, QStringLiteral("after"));
    QCOMPARE(plk.lastLine().id, before + 2);
}

void tst_ZORPLKThreads::isConnectReadsFromAnyThread()
{
    FakePLK plk;
    connectTo(plk);
    std::atomic<bool> seen { false };
    runOnStdThread([&] { seen = client().isConnect(); });
    QVERIFY(seen.load());
    client().stop();
    runOnStdThread([&] { seen = client().isConnect(); });
    QVERIFY(!seen.load());
}

void tst_ZORPLKThreads::wrongThreadCallsAreRefused_data()
{
    QTest::addColumn<QString>("call");

    QTest::newRow("start") << "ZORPLKChatClient::start";
    QTest::newRow("stop") << "ZORPLKChatClient::stop";
    QTest::newRow("factoryCenter") << "ZORPLKChatClient::factoryCenter";
    QTest::newRow("WaitResponse") << "PLKMessageAcceptor::WaitResponse";
}

// Each refused call prints one warning that names it and both threads, returns its
// failure value at once, and leaves the link, the pending answers and the factory as
// they were.
void tst_ZORPLKThreads::wrongThreadCallsAreRefused()
{
    QFETCH(QString, call);

    FakePLK plk;
    FakePLK other;
    connectTo(plk);
    QList<Received> created;
    client().factoryCenter().Register(EnMessageFromPLKCategory(20001),
        std::make_shared<CallbackCreator>([&](const QString &p, quint64 id) {
            created.append({ p, id });
        }));
    auto acceptor = std::make_shared<PLKMessageAcceptor>();
    client().sendMessageToPLK(testMessage(10015, "pending"), acceptor);
    QVERIFY(plk.waitForLines(1));
    const quint64 pendingId = plk.lastLine().id;

    QThread *worker = nullptr;
    bool waitResult = true;
    qint64 waitedMs = -1;
    QList<Received> createdThere;
    {
        const WarningCatcher catcher;
        runOnStdThread([&] {
            worker = QThread::currentThread();
            if (call.endsWith("::start")) {
                client().start(other.port());
            } else if (call.endsWith("::stop")) {
                client().stop();
            } else if (call.endsWith("factoryCenter")) {
                client().factoryCenter().Register(EnMessageFromPLKCategory(20002),
                    std::make_shared<CallbackCreator>([&](const QString &p, quint64 id) {
                        createdThere.append({ p, id });
                    }));
            } else {
                QElapsedTimer clock;
                clock.start();
                waitResult = acceptor->WaitResponse(5);
                waitedMs = clock.elapsed();
            }
        });
        const QStringList warnings = catcher.warnings();
        QCOMPARE(warnings.size(), 1);
        const QString &warning = warnings.first();
        QVERIFY2(warning.startsWith(call + QLatin1String(": called from another thread")),
            qPrintable(warning));
        QVERIFY2(warning.contains("owning thread is " + threadText(QThread::currentThread())),
            qPrintable(warning));
        QVERIFY2(warning.contains("current thread is " + threadText(worker)), qPrintable(warning));
    }
    if (call.endsWith("WaitResponse")) {
        QCOMPARE(waitResult, false);
        QVERIFY(waitedMs < 1000);
    }

    // The link is the one it was, and its bookkeeping too.
    QVERIFY(client().isConnect());
    QTest::qWait(50);
    QCOMPARE(other.connections, 0);
    QCOMPARE(plk.connections, 1);
    QVERIFY(plk.peer);
    client().sendMessageToPLK(testMessage(1, "still here"));
    QVERIFY(plk.waitForLines(2));
    QCOMPARE(plk.lines.size(), 2);
    QCOMPARE(plk.lastLine().id, pendingId + 1);

    plk.sendLine(20002, true, 7, "to a creator registered on the worker");
    plk.sendLine(20001, true, 8, "to the creator registered here");
    QVERIFY(QTest::qWaitFor([&] { return !created.isEmpty(); }, Soon));
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.first().id, quint64(8));
    QVERIFY(createdThere.isEmpty());

    // The refused wait did not disturb the pending acceptor: its answer still ends a
    // wait here.
    QTimer::singleShot(100, &plk, [&] { plk.sendLine(20001, false, pendingId, "answer"); });
    QVERIFY(acceptor->WaitResponse(10));
}

QTEST_MAIN(tst_ZORPLKThreads)
#include "tst_zorplkthreads.moc"
