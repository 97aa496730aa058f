// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The command manager used from threads other than its own: postCommand() works from
// anywhere, every other call is refused with a warning.

#include "../WarningCatcher.h"

#include "IZORCommand.h"
#include "ZORCommandMgr.h"
#include "ZORCommandParam.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <future>
#include <thread>

namespace {

// A command runs well within this after it is due, also on a shared machine under a
// sanitizer; one not run by then is not coming.
constexpr int Late = 3000; // ms

ZORCommandMgr &mgr() { return ZORCommandMgr::getInstance(); }

// Records where and when it ran, and with which bag; only the manager's thread runs it.
class Recorder : public IZORCommand
{
public:
    explicit Recorder(const QString &name)
        : IZORCommand(name)
    {
    }
    void execute(const ZORCommandParam &params) override
    {
        ++runs;
        thread = QThread::currentThread();
        bag = params;
        elapsed = clock.isValid() ? clock.elapsed() : -1;
    }

    int runs = 0;
    QThread *thread = nullptr;
    ZORCommandParam bag;
    qint64 elapsed = -1;
    QElapsedTimer clock;
};

QString threadText(const QThread *thread)
{
    return QStringLiteral("QThread(0x%1").arg(quintptr(thread), 0, 16);
}

} // namespace

class tst_ZORCommandMgrThreads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void postFromAStdThread_data();
    void postFromAStdThread();
    void postedNameGoneByThenIsDropped();
    void wrongThreadCallsAreRefused_data();
    void wrongThreadCallsAreRefused();
    void movedManagerBelongsToItsNewThread();

private:
    Recorder *registerRecorder(const QString &name);
};

void tst_ZORCommandMgrThreads::initTestCase()
{
    mgr(); // owned by this thread from here on
}

void tst_ZORCommandMgrThreads::cleanup()
{
    mgr().unRegisterCommand("cmd");
    mgr().unRegisterCommand("other");
    QCoreApplication::sendPostedEvents();
}

Recorder *tst_ZORCommandMgrThreads::registerRecorder(const QString &name)
{
    auto *command = new Recorder(name);
    if (!mgr().registerCommand(command)) {
        delete command;
        return nullptr;
    }
    return command;
}

void tst_ZORCommandMgrThreads::postFromAStdThread_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("withBag");

    QTest::newRow("at once, empty bag") << 0 << false;
    QTest::newRow("at once, with a bag") << 0 << true;
    QTest::newRow("300 ms, empty bag") << 300 << false;
    QTest::newRow("300 ms, with a bag") << 300 << true;
}

// A thread without an event loop queues the command and ends; the command runs on the
// manager's thread, not before its delay counted from the call, and well within it.
void tst_ZORCommandMgrThreads::postFromAStdThread()
{
    QFETCH(int, delay);
    QFETCH(bool, withBag);

    Recorder *command = registerRecorder("cmd");
    QVERIFY(command);
    command->clock.start();
    bool queued = false;
    std::thread poster([&] {
        if (withBag) {
            ZORCommandParam bag;
            bag.addParam("n", 42);
            queued = mgr().postCommand("cmd", bag, delay);
        } else {
            queued = mgr().postCommand("cmd", delay);
        }
    });
    poster.join(); // gone before its delay is over: the delay cannot depend on it
    QVERIFY(queued);
    QCOMPARE(command->runs, 0);

    // Not QTRY_COMPARE: after its time, it waits twice as long again before failing.
    QVERIFY2(QTest::qWaitFor([&] { return command->runs > 0; }, delay + Late),
        "not run within 3 s of its due time");
    QCOMPARE(command->runs, 1);
    QCOMPARE(command->thread, QThread::currentThread());
    QVERIFY2(command->elapsed >= delay, qPrintable(QString::number(command->elapsed)));
    QVERIFY2(command->elapsed < delay + Late, qPrintable(QString::number(command->elapsed)));
    QCOMPARE(command->bag.size(), withBag ? 1 : 0);
    if (withBag)
        QCOMPARE(command->bag.value("n").asInt(), 42);
    QTest::qWait(50);
    QCOMPARE(command->runs, 1);
}

// From another thread the registry is not read: a name unregistered before the command
// is due, or never registered, queues a command that runs nothing.
void tst_ZORCommandMgrThreads::postedNameGoneByThenIsDropped()
{
    Recorder *command = registerRecorder("cmd");
    QVERIFY(command);
    bool delayed = false;
    bool unknown = false;
    std::thread poster([&] {
        delayed = mgr().postCommand("cmd", 200);
        unknown = mgr().postCommand("nobody", 0);
    });
    poster.join();
    QVERIFY(delayed);
    QVERIFY(unknown);
    QCoreApplication::sendPostedEvents(); // the delayed command's timer starts here
    QVERIFY(mgr().unRegisterCommand("cmd"));

    Recorder *later = registerRecorder("other");
    QVERIFY(later);
    QVERIFY(mgr().postCommand("other", 400));
    // the first delay is over by then
    QVERIFY2(QTest::qWaitFor([&] { return later->runs > 0; }, 400 + Late),
        "not run within 3 s of its due time");
    QCOMPARE(later->runs, 1);
    QVERIFY(!mgr().getCommand("cmd"));
}

void tst_ZORCommandMgrThreads::wrongThreadCallsAreRefused_data()
{
    QTest::addColumn<QString>("call");

    QTest::newRow("registerCommand") << "ZORCommandMgr::registerCommand";
    QTest::newRow("unRegisterCommand") << "ZORCommandMgr::unRegisterCommand";
    QTest::newRow("getCommand") << "ZORCommandMgr::getCommand";
    QTest::newRow("sendCommand") << "ZORCommandMgr::sendCommand";
    QTest::newRow("sendCommand with a bag") << "ZORCommandMgr::sendCommand";
}

// Each refused call prints one warning that names it and both threads, returns its
// failure value, and leaves the registry as it was.
void tst_ZORCommandMgrThreads::wrongThreadCallsAreRefused()
{
    QFETCH(QString, call);

    Recorder *command = registerRecorder("cmd");
    QVERIFY(command);
    auto *refused = new Recorder("other");
    bool result = true;
    bool resultIsFailure = false;
    QThread *worker = nullptr;
    const QString row = QTest::currentDataTag();
    {
        const WarningCatcher catcher;
        std::thread caller([&] {
            worker = QThread::currentThread();
            if (row == "registerCommand") {
                result = mgr().registerCommand(refused);
            } else if (row == "unRegisterCommand") {
                result = mgr().unRegisterCommand("cmd");
            } else if (row == "getCommand") {
                result = mgr().getCommand("cmd") != nullptr;
            } else if (row == "sendCommand") {
                result = mgr().sendCommand("cmd");
            } else {
                ZORCommandParam bag;
                bag.addParam("n", 1);
                result = mgr().sendCommand("cmd", bag);
            }
            resultIsFailure = !result;
        });
        caller.join();
        const QStringList warnings = catcher.warnings();
        QCOMPARE(warnings.size(), 1);
        const QString &warning = warnings.first();
        QVERIFY2(warning.startsWith(call + QLatin1String(": called from another thread")),
            qPrintable(warning));
        QVERIFY2(warning.contains("owning thread is " + threadText(QThread::currentThread())),
            qPrintable(warning));
        QVERIFY2(warning.contains("current thread is " + threadText(worker)), qPrintable(warning));
    }
    QVERIFY(resultIsFailure);

    // The registry is as it was, and the refused command still the caller's.
    QCOMPARE(mgr().getCommand("cmd"), static_cast<IZORCommand *>(command));
    QVERIFY(!mgr().getCommand("other"));
    delete refused;
    QCOMPARE(command->runs, 0);
    QVERIFY(mgr().sendCommand("cmd"));
    QCOMPARE(command->runs, 1);
    QCOMPARE(command->thread, QThread::currentThread());
}

// A manager moved to another thread is that thread's from then on, also for the calls
// its old thread made before (the owner is remembered between calls).
void tst_ZORCommandMgrThreads::movedManagerBelongsToItsNewThread()
{
    auto *own = new ZORCommandMgr;
    auto *command = new Recorder("cmd");
    QVERIFY(own->registerCommand(command));
    QVERIFY(own->sendCommand("cmd"));

    std::promise<QThread *> adopted;
    std::promise<void> moved;
    bool ranThere = false;
    int runs = 0;
    QThread *ranOn = nullptr;
    std::thread other([&] {
        adopted.set_value(QThread::currentThread());
        moved.get_future().wait();
        ranThere = own->sendCommand("cmd");
        runs = command->runs;
        ranOn = command->thread;
        delete own; // its thread's to destroy now, with the command
    });
    QThread *const otherThread = adopted.get_future().get();
    own->moveToThread(otherThread);
    bool refusedHere = false;
    int warnings = 0;
    {
        const WarningCatcher catcher;
        refusedHere = !own->sendCommand("cmd");
        warnings = catcher.warnings().size();
    }
    moved.set_value();
    other.join();
    QVERIFY(refusedHere);
    QCOMPARE(warnings, 1);
    QVERIFY(ranThere);
    QCOMPARE(runs, 2);
    QCOMPARE(ranOn, otherThread);
}

QTEST_MAIN(tst_ZORCommandMgrThreads)
#include "tst_zorcommandmgrthreads.moc"
