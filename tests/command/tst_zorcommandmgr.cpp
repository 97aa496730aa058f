// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "IZORCommand.h"
#include "ZORCommandMgr.h"
#include "ZORCommandParam.h"

#include <QtTest>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

constexpr int Patience = 5000; // ms; the machines are shared and noisy

// What the commands of one test saw, in order.
struct Journal
{
    struct Run
    {
        QString command; // the tag of the command object that ran
        ZORCommandParam params;
        const ZORCommandParam *address;
        QThread *thread;
        qint64 elapsed;
    };
    QList<Run> runs;
    QStringList destroyed;
    QElapsedTimer clock;

    QStringList ran() const
    {
        QStringList tags;
        for (const Run &run : runs)
            tags << run.command;
        return tags;
    }
};

// A command that writes to a journal when it runs and when it is destroyed. The tag
// tells apart two objects registered under one name.
class Probe : public IZORCommand
{
public:
    Probe(Journal &journal, const QString &name, const QString &tag = {})
        : IZORCommand(name), m_journal(journal), m_tag(tag.isEmpty() ? name : tag)
    {
    }
    ~Probe() override { m_journal.destroyed << m_tag; }

    void execute(const ZORCommandParam &params) override
    {
        m_journal.runs.append({ m_tag, params, &params, QThread::currentThread(),
                                m_journal.clock.isValid() ? m_journal.clock.elapsed() : -1 });
    }

private:
    Journal &m_journal;
    QString m_tag;
};

class Thrower : public IZORCommand
{
public:
    Thrower() : IZORCommand(QStringLiteral("throw")) { }
    void execute(const ZORCommandParam &) override { throw std::runtime_error("from execute"); }
};

// Counts what reaches QObject::event's fallback for user events.
class WatchedMgr : public ZORCommandMgr
{
public:
    int customEvents = 0;

protected:
    void customEvent(QEvent *) override { ++customEvents; }
};

class ForeignEvent : public QEvent
{
public:
    ForeignEvent() : QEvent(QEvent::User) { }
    char payload = 'x';
};

ZORCommandParam bagWith(const QString &name, int value)
{
    ZORCommandParam bag;
    bag.addParam(name, value);
    return bag;
}

// Posts a command when a plain event reaches it on its thread. A plain event rather
// than a queued functor: nothing of the test crosses threads through Qt's queue, whose
// lock ThreadSanitizer cannot see into.
class Poster : public QObject
{
public:
    explicit Poster(int delay)
        : m_delay(delay)
    {
    }
    std::atomic<int> queued { -1 }; // -1 until the post was made, then 0 or 1

protected:
    void customEvent(QEvent *) override
    {
        queued = ZORCommandMgr::getInstance().postCommand("cmd", bagWith("n", 1), m_delay);
    }

private:
    const int m_delay;
};

} // namespace

class tst_ZORCommandMgr : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void registerNull();
    void registerReplacesWithoutDestroying();
    void renamedCommandStandsOnce();
    void unknownNames_data();
    void unknownNames();
    void sendHandsOverTheBag();
    void sendPassesExceptionsOut();
    void postRunsLater_data();
    void postRunsLater();
    void postedInOrder();
    void lookedUpAtDelivery_data();
    void lookedUpAtDelivery();
    void delayedWaits();
    void delayedComesBackThroughTheInstance();
    void pendingGoesWithItsManager_data();
    void pendingGoesWithItsManager();
    void postFromAnotherThread_data();
    void postFromAnotherThread();
    void foreignEventsGoToQObject();
    void destroysInAscendingNameOrder();

private:
    ZORCommandMgr &mgr() { return ZORCommandMgr::getInstance(); }
    // Waits until every shot queued so far has fired: one more delayed command, later
    // than all of them, has run.
    void drainDelayed(int afterMs);

    Journal m_journal;
    QStringList m_names; // registered on the process-wide instance by this test
};

void tst_ZORCommandMgr::cleanup()
{
    for (const QString &name : qAsConst(m_names))
        mgr().unRegisterCommand(name);
    m_names.clear();
    QCoreApplication::sendPostedEvents();
    m_journal = Journal();
}

void tst_ZORCommandMgr::drainDelayed(int afterMs)
{
    const QString fence = QStringLiteral("fence");
    QVERIFY(mgr().registerCommand(new Probe(m_journal, fence)));
    m_names << fence;
    QVERIFY(mgr().postCommand(fence, afterMs));
    QTRY_VERIFY_WITH_TIMEOUT(m_journal.ran().contains(fence), Patience);
}

void tst_ZORCommandMgr::registerNull()
{
    ZORCommandMgr own;
    QVERIFY(own.registerCommand(new Probe(m_journal, "kept")));
    QVERIFY(!own.registerCommand(nullptr));
    QVERIFY(own.getCommand("kept"));
    QVERIFY(own.sendCommand("kept"));
    QCOMPARE(m_journal.ran(), QStringList{ "kept" });
}

void tst_ZORCommandMgr::registerReplacesWithoutDestroying()
{
    ZORCommandMgr own;
    auto *first = new Probe(m_journal, "cmd", "first");
    auto *second = new Probe(m_journal, "cmd", "second");
    QVERIFY(own.registerCommand(first));
    QVERIFY(own.registerCommand(first)); // the same object again is harmless
    QVERIFY(own.registerCommand(second));

    QCOMPARE(own.getCommand("cmd"), second);
    QVERIFY(m_journal.destroyed.isEmpty());
    QVERIFY(own.sendCommand("cmd"));
    QCOMPARE(m_journal.ran(), QStringList{ "second" });

    QVERIFY(own.unRegisterCommand("cmd"));
    QCOMPARE(m_journal.destroyed, QStringList{ "second" });
    QVERIFY(!own.getCommand("cmd"));
    QVERIFY(!own.unRegisterCommand("cmd"));

    // The forgotten command is its owner's to delete.
    delete first;
    QCOMPARE(m_journal.destroyed, (QStringList{ "second", "first" }));
}

// A command renamed by copy assignment and registered again moves to its new name;
// were it left under both, the manager would destroy it twice.
void tst_ZORCommandMgr::renamedCommandStandsOnce()
{
    auto own = std::make_unique<ZORCommandMgr>();
    auto *probe = new Probe(m_journal, "old", "probe");
    QVERIFY(own->registerCommand(probe));
    static_cast<IZORCommand &>(*probe) = Thrower();
    QCOMPARE(probe->getCommandName(), QStringLiteral("throw"));
    QVERIFY(own->registerCommand(probe));

    QVERIFY(!own->getCommand("old"));
    QCOMPARE(own->getCommand("throw"), probe);
    own.reset();
    QCOMPARE(m_journal.destroyed, QStringList{ "probe" });
}

void tst_ZORCommandMgr::unknownNames_data()
{
    QTest::addColumn<QString>("registered");
    QTest::addColumn<QString>("asked");

    QTest::newRow("never registered") << "Open" << "Close";
    QTest::newRow("other case") << "Open" << "open";
    QTest::newRow("trailing space") << "Open" << "Open ";
    QTest::newRow("empty name") << "Open" << "";
    QTest::newRow("null name") << "Open" << QString();
}

void tst_ZORCommandMgr::unknownNames()
{
    QFETCH(QString, registered);
    QFETCH(QString, asked);

    QVERIFY(mgr().registerCommand(new Probe(m_journal, registered)));
    m_names << registered;
    const ZORCommandParam bag = bagWith("x", 1);

    QVERIFY(!mgr().getCommand(asked));
    QVERIFY(!mgr().sendCommand(asked));
    QVERIFY(!mgr().sendCommand(asked, bag));
    QVERIFY(!mgr().postCommand(asked, 0));
    QVERIFY(!mgr().postCommand(asked, bag, -1));
    QVERIFY(!mgr().postCommand(asked, 1));
    QVERIFY(!mgr().postCommand(asked, bag, 1));
    QVERIFY(!mgr().unRegisterCommand(asked));
    drainDelayed(20);

    QCOMPARE(m_journal.ran(), QStringList{ "fence" });
    QVERIFY(m_journal.destroyed.isEmpty());
    QVERIFY(mgr().getCommand(registered));
}

void tst_ZORCommandMgr::sendHandsOverTheBag()
{
    QVERIFY(mgr().registerCommand(new Probe(m_journal, "cmd")));
    m_names << "cmd";
    const ZORCommandParam bag = bagWith("width", 300);

    QVERIFY(mgr().sendCommand("cmd"));
    QCOMPARE(m_journal.runs.size(), 1); // ran before the call returned
    QVERIFY(m_journal.runs[0].params.isEmpty());

    QVERIFY(mgr().sendCommand("cmd", bag));
    QCOMPARE(m_journal.runs.size(), 2);
    QCOMPARE(m_journal.runs[1].address, &bag); // the caller's bag itself, not a copy
    QVERIFY(m_journal.runs[1].params == bag);
    QCOMPARE(m_journal.runs[1].thread, QThread::currentThread());
}

void tst_ZORCommandMgr::sendPassesExceptionsOut()
{
    QVERIFY(mgr().registerCommand(new Thrower));
    m_names << "throw";
    QVERIFY_EXCEPTION_THROWN(mgr().sendCommand("throw"), std::runtime_error);
    QVERIFY_EXCEPTION_THROWN(mgr().sendCommand("throw", bagWith("x", 1)), std::runtime_error);
    QVERIFY(mgr().getCommand("throw")); // still registered
}

void tst_ZORCommandMgr::postRunsLater_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("withBag");

    QTest::newRow("delay 0, no bag") << 0 << false;
    QTest::newRow("delay 0, bag") << 0 << true;
    QTest::newRow("delay -5, bag") << -5 << true;
    QTest::newRow("delay 1, no bag") << 1 << false;
    QTest::newRow("delay 1, bag") << 1 << true;
}

void tst_ZORCommandMgr::postRunsLater()
{
    QFETCH(int, delay);
    QFETCH(bool, withBag);

    QVERIFY(mgr().registerCommand(new Probe(m_journal, "cmd")));
    m_names << "cmd";
    ZORCommandParam bag = bagWith("width", 300);
    const ZORCommandParam queued = bag;

    QVERIFY(withBag ? mgr().postCommand("cmd", bag, delay) : mgr().postCommand("cmd", delay));
    QVERIFY(m_journal.runs.isEmpty()); // never inside postCommand
    bag.addParam("width", 1); // the queued command holds its own copy

    // A delay of 0 or less posts an event at once, with no timer in between: the
    // posted-event queue alone delivers it.
    QCoreApplication::sendPostedEvents(&mgr());
    QCOMPARE(m_journal.runs.size(), delay <= 0 ? 1 : 0);

    QTRY_COMPARE_WITH_TIMEOUT(m_journal.runs.size(), 1, Patience);
    const Journal::Run &run = m_journal.runs[0];
    QCOMPARE(run.thread, mgr().thread());
    if (withBag) {
        QVERIFY(run.params == queued);
        // Queuing copied the bag by reference count, not by tree.
        QVERIFY(run.params.isSharedWith(queued));
    } else {
        QVERIFY(run.params.isEmpty());
    }
    QTest::qWait(20);
    QCOMPARE(m_journal.runs.size(), 1);
}

void tst_ZORCommandMgr::postedInOrder()
{
    for (const QString name : { "a", "b", "c" }) {
        QVERIFY(mgr().registerCommand(new Probe(m_journal, name)));
        m_names << name;
    }
    QVERIFY(mgr().postCommand("c", 0));
    QVERIFY(mgr().postCommand("a", -1));
    QVERIFY(mgr().postCommand("b", 0));
    QVERIFY(mgr().postCommand("a", bagWith("second", 2), 0));
    QTRY_COMPARE_WITH_TIMEOUT(m_journal.runs.size(), 4, Patience);
    QCOMPARE(m_journal.ran(), (QStringList{ "c", "a", "b", "a" }));
    QVERIFY(m_journal.runs[3].params.contains("second"));
}

// A queued command carries a name: whatever stands under it at delivery runs.
void tst_ZORCommandMgr::lookedUpAtDelivery_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("change"); // 0 unregister, 1 unregister and register, 2 register over
    QTest::addColumn<QStringList>("ran");

    for (const int delay : { 0, 30 }) {
        const QByteArray how = delay ? "delayed" : "posted";
        QTest::addRow("%s, unregistered", how.constData()) << delay << 0 << QStringList();
        QTest::addRow("%s, unregistered and registered again", how.constData())
                << delay << 1 << QStringList{ "new" };
        QTest::addRow("%s, registered over", how.constData())
                << delay << 2 << QStringList{ "new" };
    }
}

void tst_ZORCommandMgr::lookedUpAtDelivery()
{
    QFETCH(int, delay);
    QFETCH(int, change);
    QFETCH(QStringList, ran);

    auto *old = new Probe(m_journal, "cmd", "old");
    QVERIFY(mgr().registerCommand(old));
    m_names << "cmd";
    QVERIFY(mgr().postCommand("cmd", bagWith("queued", 7), delay));

    std::unique_ptr<Probe> forgotten;
    if (change <= 1)
        QVERIFY(mgr().unRegisterCommand("cmd"));
    else
        forgotten.reset(old);
    if (change >= 1)
        QVERIFY(mgr().registerCommand(new Probe(m_journal, "cmd", "new")));

    drainDelayed(delay + 20);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_journal.ran().mid(0, ran.size()), ran);
    QCOMPARE(m_journal.ran().size(), ran.size() + 1); // and the fence
    if (!ran.isEmpty())
        QCOMPARE(m_journal.runs[0].params.value("queued").asInt(), 7);
}

void tst_ZORCommandMgr::delayedWaits()
{
    QVERIFY(mgr().registerCommand(new Probe(m_journal, "cmd")));
    m_names << "cmd";
    m_journal.clock.start();
    QVERIFY(mgr().postCommand("cmd", 1));
    QVERIFY(mgr().postCommand("cmd", bagWith("late", 1), 120));

    QTRY_COMPARE_WITH_TIMEOUT(m_journal.runs.size(), 2, Patience);
    QVERIFY(m_journal.runs[0].params.isEmpty());
    QVERIFY(m_journal.runs[1].params.contains("late"));
    QVERIFY2(m_journal.runs[0].elapsed >= 1, qPrintable(QString::number(m_journal.runs[0].elapsed)));
    QVERIFY2(m_journal.runs[1].elapsed >= 120,
             qPrintable(QString::number(m_journal.runs[1].elapsed)));
    QCOMPARE(m_journal.runs[1].thread, mgr().thread());
}

// The shot posts through the process-wide instance, whichever manager queued it.
void tst_ZORCommandMgr::delayedComesBackThroughTheInstance()
{
    ZORCommandMgr own;
    QVERIFY(own.registerCommand(new Probe(m_journal, "cmd", "own")));
    QVERIFY(own.registerCommand(new Probe(m_journal, "ownOnly")));
    QVERIFY(mgr().registerCommand(new Probe(m_journal, "cmd", "instance")));
    m_names << "cmd";

    QVERIFY(own.postCommand("cmd", bagWith("n", 1), 10));
    QVERIFY(own.postCommand("ownOnly", 10));
    drainDelayed(40);

    QCOMPARE(m_journal.ran(), (QStringList{ "instance", "fence" }));
    QCOMPARE(m_journal.runs[0].params.value("n").asInt(), 1);
}

void tst_ZORCommandMgr::pendingGoesWithItsManager_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("fromAnotherThread");

    QTest::newRow("delayed") << 30 << false;
    QTest::newRow("posted") << 0 << false;
    // Its delay runs on the manager's thread once the manager has taken the post.
    QTest::newRow("delayed from another thread") << 30 << true;
    QTest::newRow("posted from another thread") << 0 << true;
}

// A command still queued when its manager is destroyed is freed with it and never
// runs: the manager's copy of the bag is released at once.
void tst_ZORCommandMgr::pendingGoesWithItsManager()
{
    QFETCH(int, delay);
    QFETCH(bool, fromAnotherThread);
    QVERIFY(mgr().registerCommand(new Probe(m_journal, "cmd", "instance")));
    m_names << "cmd";
    const ZORCommandParam bag = bagWith("n", 1);
    {
        ZORCommandMgr own;
        QVERIFY(own.registerCommand(new Probe(m_journal, "cmd", "own")));
        if (fromAnotherThread) {
            bool posted = false;
            std::thread poster([&] { posted = own.postCommand("cmd", bag, delay); });
            poster.join();
            QVERIFY(posted);
            if (delay > 0)
                QCoreApplication::sendPostedEvents(&own); // its delay starts here
        } else {
            QVERIFY(own.postCommand("cmd", bag, delay));
        }
        QVERIFY(!bag.isDetached()); // the queued command shares it
    }
    QVERIFY(bag.isDetached());
    drainDelayed(delay + 40);
    QCOMPARE(m_journal.ran(), QStringList { "fence" });
}

void tst_ZORCommandMgr::postFromAnotherThread_data()
{
    QTest::addColumn<int>("delay");

    QTest::newRow("posted") << 0;
    QTest::newRow("delayed") << 5;
}

// Queued from another thread that runs an event loop, the command still runs on the
// manager's thread, its delay too.
void tst_ZORCommandMgr::postFromAnotherThread()
{
    QFETCH(int, delay);

    QVERIFY(mgr().registerCommand(new Probe(m_journal, "cmd")));
    m_names << "cmd";
    QThread other;
    Poster poster(delay);
    poster.moveToThread(&other);
    other.start();
    QCoreApplication::postEvent(&poster, new QEvent(QEvent::User));
    QVERIFY(QTest::qWaitFor([&] { return poster.queued.load() != -1; }, Patience));
    QCOMPARE(poster.queued.load(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(m_journal.runs.size(), 1, Patience);
    QCOMPARE(m_journal.runs[0].thread, QThread::currentThread());
    QCOMPARE(m_journal.runs[0].params.value("n").asInt(), 1);
    other.quit();
    QVERIFY(other.wait(Patience));
}

void tst_ZORCommandMgr::foreignEventsGoToQObject()
{
    WatchedMgr own;
    QVERIFY(own.registerCommand(new Probe(m_journal, "cmd")));

    // Same type number as a command event, another class.
    ForeignEvent foreign;
    QCoreApplication::sendEvent(&own, &foreign);
    QEvent plain(QEvent::User);
    QCOMPARE(own.event(&plain), true); // QObject::event's answer for a user event
    QCoreApplication::postEvent(&own, new ForeignEvent);
    QCoreApplication::sendPostedEvents(&own);
    QCOMPARE(own.customEvents, 3);
    QEvent other(QEvent::None);
    QCOMPARE(own.event(&other), false);

    // A command event is consumed by the manager and never reaches the fallback.
    QVERIFY(own.postCommand("cmd", 0));
    QTRY_COMPARE_WITH_TIMEOUT(m_journal.runs.size(), 1, Patience);
    QCOMPARE(own.customEvents, 3);
    QVERIFY(m_journal.destroyed.isEmpty());
}

void tst_ZORCommandMgr::destroysInAscendingNameOrder()
{
    auto own = std::make_unique<ZORCommandMgr>();
    Probe *firstA = nullptr;
    for (const QString name : { "b", "B", "a", "_", "A", "ab" }) {
        auto *probe = new Probe(m_journal, name);
        if (name == QLatin1String("a"))
            firstA = probe;
        QVERIFY(own->registerCommand(probe));
    }
    QVERIFY(own->registerCommand(new Probe(m_journal, "a", "replaced")));
    QVERIFY(own->unRegisterCommand("b"));

    own.reset();
    // By UTF-16 code unit; the forgotten first "a" is not the manager's to destroy.
    QCOMPARE(m_journal.destroyed, (QStringList{ "b", "A", "B", "_", "replaced", "ab" }));
    delete firstA;
}

QTEST_GUILESS_MAIN(tst_ZORCommandMgr)
#include "tst_zorcommandmgr.moc"
