// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The reply object and the callback form of sendRequestToPLK(): each way a request
// ends, answers that come too late for their reply, and sends from other threads.

#include "FakePLK.h"

#include "ZORPLKChatClient.h"
#include "ZORPLKReply.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr int Request = 10015; // the category of the host's requests here
constexpr int Notice = 30001; // a notification of PLK's
constexpr int Long = 30000; // ms: a timeout that no test reaches
constexpr int Soon = 10000; // ms: what is due comes well within this, under a sanitizer

ZORPLKChatClient &client() { return ZORPLKChatClient::GetInstance(); }

using Outcome = ZORPLKReply::Outcome;

// Answers the last line PLK received, as PLK does: flag 0 under the request's id.
void answerLast(FakePLK &plk, const QString &payload)
{
    plk.sendLine(Request, false, plk.lastLine().id, payload);
}

// Turns zor4.link's info lines on while it exists, for the lines of dropped answers.
struct LinkInfoLines
{
    LinkInfoLines() { QLoggingCategory::setFilterRules(QStringLiteral("zor4.link.info=true")); }
    ~LinkInfoLines() { QLoggingCategory::setFilterRules(QString()); }
};

QString droppedLine(quint64 id, quint64 connection, const char *ending)
{
    return QStringLiteral("the answer to request %1 on connection %2 dropped: its reply %3")
            .arg(id)
            .arg(connection)
            .arg(QLatin1String(ending));
}

// A thread that runs work, then its event loop until quit(). Its start is seen by
// ThreadSanitizer, unlike a call queued through Qt's event queue.
class WorkingThread : public QThread
{
public:
    explicit WorkingThread(std::function<void()> work) : m_work(std::move(work)) { }

protected:
    void run() override
    {
        m_work();
        exec();
    }

private:
    std::function<void()> m_work;
};

} // namespace

class tst_ZORPLKReply : public QObject
{
    Q_OBJECT
public:
    enum Ending { NoLink, EmptyMessage, AnswersPLK, PLKCloses, TimesOut, Aborted };
    Q_ENUM(Ending)
    enum Late { AfterTimeout, AfterAbort, AfterDeletion, AbortedWhileQueued };
    Q_ENUM(Late)

private slots:
    void initTestCase();
    void cleanup();

    void answered();
    void endsWithoutAnswer_data();
    void endsWithoutAnswer();
    void lateAnswerIsDropped_data();
    void lateAnswerIsDropped();
    void deletedWithItsOutcomeQueued();
    void stopEndsEveryPendingReply();
    void autoDeleteAfterFinished();
    void replyOnAWorkerThread();
    void callback_data();
    void callback();
    void callbackFromAThreadWithoutEventLoop();

private:
    void connectTo(FakePLK &plk);
};

void tst_ZORPLKReply::initTestCase()
{
    client(); // owned by this thread from here on
}

void tst_ZORPLKReply::cleanup()
{
    client().factoryCenter().Clear();
    client().stop();
    QTRY_VERIFY(!client().isConnect());
}

void tst_ZORPLKReply::connectTo(FakePLK &plk)
{
    client().start(plk.port());
    QVERIFY(client().isConnect());
    QVERIFY(plk.waitForPeer());
}

// The answer reaches the reply once, with its payload and the ids of the request and
// of the connection it went out on; finished() comes from the event loop.
void tst_ZORPLKReply::answered()
{
    FakePLK plk;
    connectTo(plk);
    std::unique_ptr<ZORPLKReply> reply(
        client().sendRequestToPLK(testMessage(Request, "ask"), Long));
    QSignalSpy spy(reply.get(), &ZORPLKReply::finished);
    QVERIFY(plk.waitForLines(1));
    const quint64 id = plk.lastLine().id;
    QVERIFY(id != 0);
    QCOMPARE(reply->requestId(), id);
    QCOMPARE(reply->connectionId(), client().connectionId());
    QVERIFY(reply->connectionId() != 0);
    QCOMPARE(reply->outcome(), Outcome::Pending);

    // Unpaired surrogates and separators go through unchanged.
    const QString payload = QStringLiteral("ok;a|b") + QChar(0xD800) + QStringLiteral("\u00e9");
    answerLast(plk, payload);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, Soon);
    QCOMPARE(spy.at(0).at(0).value<Outcome>(), Outcome::Answered);
    QVERIFY(reply->isFinished());
    QCOMPARE(reply->outcome(), Outcome::Answered);
    QCOMPARE(reply->answerPayload(), payload);
    QCOMPARE(reply->answerId(), id);

    answerLast(plk, "again"); // goes to no handler: there is none
    QTest::qWait(100);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(reply->answerPayload(), payload);
}

void tst_ZORPLKReply::endsWithoutAnswer_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<Outcome>("outcome");

    QTest::newRow("no link") << NoLink << Outcome::NotSent;
    QTest::newRow("empty message pointer") << EmptyMessage << Outcome::NotSent;
    QTest::newRow("a preset id: answers PLK") << AnswersPLK << Outcome::NotSent;
    QTest::newRow("PLK closes during the wait") << PLKCloses << Outcome::LinkEnded;
    QTest::newRow("timeout") << TimesOut << Outcome::TimedOut;
    QTest::newRow("abort") << Aborted << Outcome::Aborted;
}

// Each ending comes once, never from inside the send, and carries no answer.
void tst_ZORPLKReply::endsWithoutAnswer()
{
    QFETCH(Ending, ending);
    QFETCH(Outcome, outcome);

    FakePLK plk;
    if (ending != NoLink)
        connectTo(plk);
    std::shared_ptr<ZORToPLKMessage> message;
    if (ending == AnswersPLK)
        message = testMessage(Request, "answer", 77);
    else if (ending != EmptyMessage)
        message = testMessage(Request, "ask");
    const int timeout = ending == TimesOut ? 300 : Long;
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<ZORPLKReply> reply(client().sendRequestToPLK(message, timeout));
    QSignalSpy spy(reply.get(), &ZORPLKReply::finished);
    QCOMPARE(spy.count(), 0);
    QVERIFY(!reply->isFinished());

    if (ending == AnswersPLK || ending == PLKCloses || ending == TimesOut || ending == Aborted)
        QVERIFY(plk.waitForLines(1));
    if (ending == PLKCloses)
        plk.closePeer();
    if (ending == Aborted) {
        reply->abort();
        QCOMPARE(spy.count(), 1); // from inside abort()
    }
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, Soon);
    QCOMPARE(spy.at(0).at(0).value<Outcome>(), outcome);
    QCOMPARE(reply->outcome(), outcome);
    QVERIFY(reply->isFinished());
    QVERIFY(reply->answerPayload().isEmpty());
    QCOMPARE(reply->answerId(), quint64(0));
    if (ending == TimesOut)
        QVERIFY2(clock.elapsed() >= 250, qPrintable(QString::number(clock.elapsed())));
    if (ending == NoLink || ending == EmptyMessage)
        QCOMPARE(reply->connectionId(), quint64(0));

    reply->abort(); // nothing more, once it has ended
    reply->setTimeout(1);
    QTest::qWait(100);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(reply->outcome(), outcome);
}

void tst_ZORPLKReply::lateAnswerIsDropped_data()
{
    QTest::addColumn<Late>("late");
    QTest::addColumn<QString>("ending");

    QTest::newRow("after the timeout") << AfterTimeout << "timed out";
    QTest::newRow("after abort()") << AfterAbort << "was aborted";
    QTest::newRow("after the reply was deleted") << AfterDeletion << "was deleted";
    // The answer is taken while a handler of the same read aborts the reply: the answer
    // is on its way to the reply's thread when abort() ends it.
    QTest::newRow("abort() while the answer is queued") << AbortedWhileQueued << "was aborted";
}

// An answer that comes after its reply has ended is dropped, with an info line: it
// changes nothing of the reply and goes to no handler of its category.
void tst_ZORPLKReply::lateAnswerIsDropped()
{
    QFETCH(Late, late);
    QFETCH(QString, ending);

    FakePLK plk;
    connectTo(plk);
    int handled = 0;
    client().factoryCenter().Register(EnMessageFromPLKCategory(Request),
        std::make_shared<CallbackCreator>([&](const QString &, quint64) { ++handled; }));

    QPointer<ZORPLKReply> reply =
        client().sendRequestToPLK(testMessage(Request, "ask"), late == AfterTimeout ? 200 : Long);
    const auto cleanUp = qScopeGuard([&] { delete reply; });
    QSignalSpy spy(reply.data(), &ZORPLKReply::finished);
    QVERIFY(plk.waitForLines(1));
    const quint64 id = plk.lastLine().id;
    const quint64 connection = client().connectionId();

    LinkInfoLines infoLines;
    QTest::ignoreMessage(QtInfoMsg, qPrintable(droppedLine(id, connection, qPrintable(ending))));
    switch (late) {
    case AfterTimeout:
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, Soon);
        answerLast(plk, "late");
        break;
    case AfterAbort:
        reply->abort();
        answerLast(plk, "late");
        break;
    case AfterDeletion:
        delete reply;
        answerLast(plk, "late");
        break;
    case AbortedWhileQueued:
        client().factoryCenter().Register(EnMessageFromPLKCategory(Notice),
            std::make_shared<CallbackCreator>([&](const QString &, quint64) { reply->abort(); }));
        plk.send(ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(Request, false, id, "late"))
            + ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(Notice, false, 0, "abort")));
        break;
    }
    // Two turns through PLK: its echo of a probe comes after the answer was handled.
    QTRY_VERIFY_WITH_TIMEOUT(late != AbortedWhileQueued || spy.count() == 1, Soon);
    client().sendMessageToPLK(testMessage(1, "probe"));
    QVERIFY(plk.waitForLines(2));
    QTest::qWait(100);

    QCOMPARE(handled, 0);
    if (late == AfterDeletion) {
        QVERIFY(reply.isNull());
        return;
    }
    QCOMPARE(spy.count(), 1);
    QCOMPARE(reply->outcome(), late == AfterTimeout ? Outcome::TimedOut : Outcome::Aborted);
    QVERIFY(reply->answerPayload().isEmpty());
}

// Deleted between the send and its outcome's arrival on the event loop: nothing is
// delivered to the dead reply.
void tst_ZORPLKReply::deletedWithItsOutcomeQueued()
{
    int finished = 0;
    {
        ZORPLKReply *reply = client().sendRequestToPLK(testMessage(Request, "ask"), Long);
        connect(reply, &ZORPLKReply::finished, this, [&] { ++finished; });
        delete reply; // NotSent is queued for it: there is no link
    }
    QTest::qWait(100);
    QCOMPARE(finished, 0);
}

// stop() ends every pending reply, of either form, with LinkEnded, once.
void tst_ZORPLKReply::stopEndsEveryPendingReply()
{
    FakePLK plk;
    connectTo(plk);
    QObject owner;
    QList<ZORPLKReply *> replies;
    QList<QSignalSpy *> spies;
    for (int i = 0; i < 3; ++i) {
        replies << client().sendRequestToPLK(testMessage(Request, "ask"), Long, &owner);
        spies << new QSignalSpy(replies.last(), &ZORPLKReply::finished);
    }
    const auto cleanUp = qScopeGuard([&] { qDeleteAll(spies); });
    QList<Outcome> called;
    client().sendRequestToPLK(testMessage(Request, "ask"), Long, &owner,
        [&](const ZORPLKReply &reply) { called << reply.outcome(); });
    QVERIFY(plk.waitForLines(4));

    client().stop();
    QTRY_COMPARE_WITH_TIMEOUT(called.size(), 1, Soon);
    for (QSignalSpy *spy : spies)
        QTRY_COMPARE_WITH_TIMEOUT(spy->count(), 1, Soon);
    QTest::qWait(100);
    QCOMPARE(called, QList<Outcome> { Outcome::LinkEnded });
    for (int i = 0; i < replies.size(); ++i) {
        QCOMPARE(spies[i]->count(), 1);
        QCOMPARE(replies[i]->outcome(), Outcome::LinkEnded);
    }
}

// A reply asked to delete itself is gone after finished(), and only then.
void tst_ZORPLKReply::autoDeleteAfterFinished()
{
    FakePLK plk;
    connectTo(plk);
    QPointer<ZORPLKReply> reply = client().sendRequestToPLK(testMessage(Request, "ask"), Long);
    reply->setAutoDelete(true);
    QString payload;
    connect(reply.data(), &ZORPLKReply::finished, this,
        [&] { payload = reply->answerPayload(); });
    QVERIFY(plk.waitForLines(1));
    QTest::qWait(50);
    QVERIFY(!reply.isNull());
    answerLast(plk, "done");
    QTRY_VERIFY_WITH_TIMEOUT(reply.isNull(), Soon);
    QCOMPARE(payload, QStringLiteral("done"));
}

// A QThread with its own loop sends, and its reply finishes there.
void tst_ZORPLKReply::replyOnAWorkerThread()
{
    FakePLK plk;
    connectTo(plk);
    std::atomic<bool> done { false };
    QThread *finishedOn = nullptr;
    QString payload;
    quint64 requestId = 0;
    WorkingThread thread([&] {
        ZORPLKReply *reply = client().sendRequestToPLK(testMessage(Request, "from a worker"), Long);
        connect(reply, &ZORPLKReply::finished, reply, [&, reply](Outcome outcome) {
            finishedOn = QThread::currentThread();
            payload = outcome == Outcome::Answered ? reply->answerPayload() : QString();
            requestId = reply->requestId();
            reply->deleteLater();
            done = true;
        });
    });
    thread.start();
    const auto stop = qScopeGuard([&] {
        thread.quit();
        thread.wait();
    });
    QVERIFY(plk.waitForLines(1));
    answerLast(plk, "to the worker");
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), Soon);
    QCOMPARE(finishedOn, static_cast<QThread *>(&thread));
    QCOMPARE(payload, QStringLiteral("to the worker"));
    QCOMPARE(requestId, plk.lastLine().id);
}

void tst_ZORPLKReply::callback_data()
{
    QTest::addColumn<bool>("withContext");
    QTest::addColumn<bool>("contextDestroyedFirst");

    QTest::newRow("context alive") << true << false;
    QTest::newRow("context destroyed before the answer") << true << true;
    QTest::newRow("no context") << false << false;
}

// The callback runs once with the answer, unless its context has gone; the reply goes
// either way (LeakSanitizer would tell).
void tst_ZORPLKReply::callback()
{
    QFETCH(bool, withContext);
    QFETCH(bool, contextDestroyedFirst);

    FakePLK plk;
    connectTo(plk);
    auto context = std::make_unique<QObject>();
    int calls = 0;
    QString payload;
    QThread *calledOn = nullptr;
    client().sendRequestToPLK(testMessage(Request, "ask"), Long,
        withContext ? context.get() : nullptr, [&](const ZORPLKReply &reply) {
            ++calls;
            payload = reply.answerPayload();
            calledOn = QThread::currentThread();
        });
    QVERIFY(plk.waitForLines(1));
    if (contextDestroyedFirst) {
        context.reset();
        QTest::qWait(50); // the reply goes now
    }
    answerLast(plk, "answer");
    if (contextDestroyedFirst) {
        client().sendMessageToPLK(testMessage(1, "probe")); // the answer has been handled
        QVERIFY(plk.waitForLines(2));
        QTest::qWait(100);
        QCOMPARE(calls, 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, Soon);
    QCOMPARE(payload, QStringLiteral("answer"));
    QCOMPARE(calledOn, QThread::currentThread());
    QTest::qWait(100);
    QCOMPARE(calls, 1);
}

// A std::thread, which runs no event loop, sends with a context of this thread: the
// reply and the callback are this thread's.
void tst_ZORPLKReply::callbackFromAThreadWithoutEventLoop()
{
    FakePLK plk;
    connectTo(plk);
    QObject context;
    std::atomic<int> calls { 0 };
    QThread *calledOn = nullptr;
    QString payload;
    std::thread sender([&] {
        client().sendRequestToPLK(testMessage(Request, "from a std::thread"), Long, &context,
            [&](const ZORPLKReply &reply) {
                calledOn = QThread::currentThread();
                payload = reply.answerPayload();
                ++calls;
            });
    });
    sender.join(); // the send returns at once
    QVERIFY(plk.waitForLines(1));
    QCOMPARE(plk.lastLine().payload, QStringLiteral("from a std::thread"));
    answerLast(plk, "to this thread");
    QTRY_COMPARE_WITH_TIMEOUT(calls.load(), 1, Soon);
    QCOMPARE(calledOn, QThread::currentThread());
    QCOMPARE(payload, QStringLiteral("to this thread"));
}

QTEST_GUILESS_MAIN(tst_ZORPLKReply)
#include "tst_zorplkreply.moc"
