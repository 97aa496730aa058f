// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "FakePLK.h"

#include "IPLKMessageResponser.h"
#include "PLKMessageAcceptor.h"
#include "ZORPLKChatClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <thread>

namespace {

ZORPLKChatClient &client()
{
    return ZORPLKChatClient::GetInstance();
}

constexpr int Handled = 20001;

struct Outcome
{
    bool result;
    qint64 ms;
};

template <typename Time> Outcome timedWait(PLKMessageAcceptor &acceptor, Time time)
{
    QElapsedTimer clock;
    clock.start();
    const bool result = acceptor.WaitResponse(time);
    return { result, clock.elapsed() };
}

// A handler for PLK's requests that answers under PLK's id.
class EchoHandler : public IPLKMessageAcceptor, public IPLKMessageResponser
{
public:
    EchoHandler() : IPLKMessageResponser(0) { }
    void Accept(const QString &payload, quint64 id) override
    {
        static_cast<IPLKMessageResponser &>(*this) = EchoResponder(id, payload);
        m_payload = payload;
        SendResponse();
    }
    void SendResponse() override
    {
        auto answer = testMessage(10020, "echo " + m_payload);
        answer->SetMessageId(RequestId());
        client().sendMessageToPLK(answer);
    }

private:
    // Assigned over the base to show that assignment carries the id.
    struct EchoResponder : IPLKMessageResponser
    {
        EchoResponder(quint64 id, const QString &) : IPLKMessageResponser(id) { }
        void SendResponse() override { }
    };
    QString m_payload;
};

class EchoCreator : public IZORFactoryCreator<IPLKMessageAcceptor, IPLKMessageParam>
{
public:
    std::shared_ptr<IPLKMessageAcceptor> Create(IPLKMessageParam *) override
    {
        return std::make_shared<EchoHandler>();
    }
};

using Why = PLKMessageAcceptor::Outcome;

} // namespace

Q_DECLARE_METATYPE(PLKMessageAcceptor::Outcome)

class tst_PLKMessageAcceptor : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void waitEnds_data();
    void waitEnds();
    void linkEndEndsTheWait_data();
    void linkEndEndsTheWait();
    void waitInMilliseconds_data();
    void waitInMilliseconds();
    void answerBeforeTheWaitIsKept_data();
    void answerBeforeTheWaitIsKept();
    void waitWithoutARequestEndsAtOnce_data();
    void waitWithoutARequestEndsAtOnce();
    void waitOnARequestOnItsWayFromAnotherThread();
    void reusedAcceptorForgetsItsLastAnswer();
    void lateAnswerIsTakenByTheClient();
    void secondWaitOnTheSameAcceptorFailsAtOnce();
    void nestedWait_data();
    void nestedWait();
    void acceptorReleasedByTheClientDuringItsWait_data();
    void acceptorReleasedByTheClientDuringItsWait();
    void waitInsideAcceptEndsByItsTime();
    void handlerAnswersUnderPLKsId();
    void handlersAcceptorTakesPLKsRequest();
    void responderCopiesCarryTheId();
    // exec() clears the quit when it returns, so this one need not come last.
    void applicationQuitInsideExecIsNotAnAnswer();
    // Last: once the application quits outside exec(), every later event loop returns
    // at once.
    void applicationQuitIsNotAnAnswer();

private:
    std::shared_ptr<PLKMessageAcceptor> sendRequest();

    std::unique_ptr<FakePLK> m_plk;
    QList<Received> m_created;
};

void tst_PLKMessageAcceptor::init()
{
    m_plk = std::make_unique<FakePLK>();
    client().start(m_plk->port());
    QVERIFY(client().isConnect());
    QVERIFY(m_plk->waitForPeer());
    m_created.clear();
    client().factoryCenter().Register(
            EnMessageFromPLKCategory(Handled),
            std::make_shared<CallbackCreator>([this](const QString &p, quint64 id) {
                m_created.append({ p, id });
            }));
}

void tst_PLKMessageAcceptor::cleanup()
{
    client().factoryCenter().Clear();
    client().stop();
    m_plk.reset();
}

std::shared_ptr<PLKMessageAcceptor> tst_PLKMessageAcceptor::sendRequest()
{
    auto acceptor = std::make_shared<PLKMessageAcceptor>();
    client().sendMessageToPLK(testMessage(10015, "1"), acceptor);
    return acceptor;
}

void tst_PLKMessageAcceptor::waitEnds_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("answerAfterMs"); // -1: no answer
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    QTest::addColumn<Why>("outcome");
    // A wait that expires lasts at least the seconds asked; an answer after them, however
    // soon, is too late.
    QTest::newRow("answer in time") << 5 << 300 << true << 250 << 3000 << Why::Answered;
    QTest::newRow("answer after the time") << 1 << 2500 << false << 1000 << 2400 << Why::TimedOut;
    QTest::newRow("answer half a second late") << 1 << 1500 << false << 1000 << 2400 << Why::TimedOut;
    QTest::newRow("no answer") << 3 << -1 << false << 3000 << 6000 << Why::TimedOut;
    QTest::newRow("zero seconds wait one") << 0 << -1 << false << 1000 << 3000 << Why::TimedOut;
    QTest::newRow("negative seconds wait one") << -2 << -1 << false << 1000 << 3000 << Why::TimedOut;
}

void tst_PLKMessageAcceptor::waitEnds()
{
    QFETCH(int, seconds);
    QFETCH(int, answerAfterMs);
    const auto acceptor = sendRequest();
    QCOMPARE(acceptor->outcome(), Why::NotWaited);
    QVERIFY(m_plk->waitForLines(1));
    const quint64 id = m_plk->lastLine().id;
    if (answerAfterMs >= 0)
        QTimer::singleShot(answerAfterMs, m_plk.get(), [&] { m_plk->sendLine(Handled, false, id, "ok"); });
    const Outcome outcome = timedWait(*acceptor, seconds);
    QTEST(outcome.result, "result");
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    QVERIFY2(outcome.ms >= minMs && outcome.ms <= maxMs, QByteArray::number(outcome.ms));
    QTEST(acceptor->outcome(), "outcome");
    // the answer can be read, and only when it ended the wait
    QCOMPARE(acceptor->answerPayload(), outcome.result ? QStringLiteral("ok") : QString());
    QCOMPARE(acceptor->answerId(), outcome.result ? id : quint64(0));
}

enum class LinkEnd {
    PLKClosesDuringTheWait,
    StopDuringTheWait,
    EndedBeforeTheWait,
    SentWithoutALink,
    LineTooLong,
};
Q_DECLARE_METATYPE(LinkEnd)

// No answer can come once the link a request went out on has ended (a new connection
// is a new PLK, which never answers the old ids): the wait ends then, not by its time.
void tst_PLKMessageAcceptor::linkEndEndsTheWait_data()
{
    QTest::addColumn<LinkEnd>("end");
    QTest::addColumn<Why>("outcome");
    QTest::newRow("PLK closes during the wait")
        << LinkEnd::PLKClosesDuringTheWait << Why::LinkEnded;
    QTest::newRow("stop() during the wait") << LinkEnd::StopDuringTheWait << Why::LinkEnded;
    QTest::newRow("link ended before the wait") << LinkEnd::EndedBeforeTheWait << Why::LinkEnded;
    QTest::newRow("sent without a link") << LinkEnd::SentWithoutALink << Why::NotSent;
    QTest::newRow("line too long to send") << LinkEnd::LineTooLong << Why::NotSent;
}

void tst_PLKMessageAcceptor::linkEndEndsTheWait()
{
    QFETCH(LinkEnd, end);
    auto acceptor = std::make_shared<PLKMessageAcceptor>();
    std::shared_ptr<ZORToPLKMessage> request = testMessage(10015, "1");
    if (end == LinkEnd::SentWithoutALink)
        client().stop();
    if (end == LinkEnd::LineTooLong)
        request = testMessage(10015, QString(49999990, QLatin1Char('x')));
    const quint64 id = client().sendMessageToPLK(request, acceptor);
    QCOMPARE(id != 0, end != LinkEnd::SentWithoutALink && end != LinkEnd::LineTooLong);

    switch (end) {
    case LinkEnd::PLKClosesDuringTheWait:
        QTimer::singleShot(200, m_plk.get(), [this] { m_plk->closePeer(); });
        break;
    case LinkEnd::StopDuringTheWait:
        QTimer::singleShot(200, this, [] { client().stop(); });
        break;
    case LinkEnd::EndedBeforeTheWait:
        // read first, so that the close is an orderly one and not a reset of unread bytes
        QVERIFY(m_plk->waitForLines(1));
        m_plk->closePeer();
        QTRY_VERIFY(!client().isConnect());
        break;
    default:
        break;
    }
    const Outcome outcome = timedWait(*acceptor, 10);
    QVERIFY(!outcome.result);
    QVERIFY2(outcome.ms < 3000, QByteArray::number(outcome.ms));
    QTEST(acceptor->outcome(), "outcome");

    // a new link brings no answer to the old request, and a new request on the same
    // acceptor waits again
    m_plk = std::make_unique<FakePLK>();
    client().start(m_plk->port());
    QVERIFY(client().isConnect());
    QVERIFY(m_plk->waitForPeer());
    QVERIFY(client().sendMessageToPLK(testMessage(10015, "2"), acceptor) != 0);
    QVERIFY(m_plk->waitForLines(1));
    const quint64 newId = m_plk->lastLine().id;
    QTimer::singleShot(100, m_plk.get(), [&] { m_plk->sendLine(Handled, false, newId, "again"); });
    QVERIFY(acceptor->WaitResponse(5));
    QCOMPARE(acceptor->answerPayload(), QStringLiteral("again"));
    QCOMPARE(acceptor->answerId(), newId);
}

void tst_PLKMessageAcceptor::waitInMilliseconds_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<int>("answerAfterMs"); // -1: no answer
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    QTest::newRow("answer in time") << 3000 << 200 << true << 150 << 2500;
    QTest::newRow("no answer") << 400 << -1 << false << 400 << 1500;
    QTest::newRow("answer after the time") << 300 << 1000 << false << 300 << 900;
    // No time at all, not one second as for WaitResponse(0).
    QTest::newRow("zero") << 0 << -1 << false << 0 << 300;
    QTest::newRow("negative") << -5 << -1 << false << 0 << 300;
}

void tst_PLKMessageAcceptor::waitInMilliseconds()
{
    QFETCH(int, ms);
    QFETCH(int, answerAfterMs);
    const auto acceptor = sendRequest();
    QVERIFY(m_plk->waitForLines(1));
    const quint64 id = m_plk->lastLine().id;
    if (answerAfterMs >= 0)
        QTimer::singleShot(
            answerAfterMs, m_plk.get(), [&] { m_plk->sendLine(Handled, false, id, "ok"); });
    const Outcome outcome = timedWait(*acceptor, std::chrono::milliseconds(ms));
    QTEST(outcome.result, "result");
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    QVERIFY2(outcome.ms >= minMs && outcome.ms <= maxMs, QByteArray::number(outcome.ms));
    QCOMPARE(acceptor->outcome(), outcome.result ? Why::Answered : Why::TimedOut);
}

enum class EarlyAnswer {
    BeforeTheFirstWait,
    AfterAnAnsweredWait,
    AfterATimedOutWait,
    OfAnOlderRequest,
    ThenAnOlderRequestLost,
};
Q_DECLARE_METATYPE(EarlyAnswer)

// The answer is kept however it came: a wait on an answered request returns it at once,
// as often as asked; only a new send with the acceptor forgets it.
void tst_PLKMessageAcceptor::answerBeforeTheWaitIsKept_data()
{
    QTest::addColumn<EarlyAnswer>("when");
    QTest::newRow("answer handled before the first wait") << EarlyAnswer::BeforeTheFirstWait;
    QTest::newRow("second wait on an answered request") << EarlyAnswer::AfterAnAnsweredWait;
    QTest::newRow("late answer after a timed-out wait") << EarlyAnswer::AfterATimedOutWait;
    QTest::newRow("an older request's late answer") << EarlyAnswer::OfAnOlderRequest;
    // Sent twice, the second answered: the link's end then tells the first lost, which
    // is not this request's end.
    QTest::newRow("answer, then an older request lost") << EarlyAnswer::ThenAnOlderRequestLost;
}

void tst_PLKMessageAcceptor::answerBeforeTheWaitIsKept()
{
    QFETCH(EarlyAnswer, when);
    const auto acceptor = sendRequest();
    QVERIFY(m_plk->waitForLines(1));
    quint64 id = m_plk->lastLine().id;
    switch (when) {
    case EarlyAnswer::BeforeTheFirstWait:
        m_plk->sendLine(Handled, false, id, "early");
        break;
    case EarlyAnswer::AfterAnAnsweredWait:
        QTimer::singleShot(100, m_plk.get(), [&] { m_plk->sendLine(Handled, false, id, "early"); });
        QVERIFY(acceptor->WaitResponse(5));
        break;
    case EarlyAnswer::AfterATimedOutWait:
        QVERIFY(!acceptor->WaitResponse(std::chrono::milliseconds(200)));
        QCOMPARE(acceptor->outcome(), Why::TimedOut);
        m_plk->sendLine(Handled, false, id, "early");
        break;
    case EarlyAnswer::OfAnOlderRequest: {
        QVERIFY(!acceptor->WaitResponse(std::chrono::milliseconds(200)));
        // The acceptor goes out again with a new request; the old one's answer comes.
        const quint64 newId = client().sendMessageToPLK(testMessage(10015, "2"), acceptor);
        QVERIFY(newId != id);
        m_plk->sendLine(Handled, false, id, "old");
        QTest::qWait(300);
        QVERIFY(acceptor->answerPayload().isNull());
        const Outcome outcome = timedWait(*acceptor, std::chrono::milliseconds(300));
        QVERIFY(!outcome.result);
        QVERIFY2(outcome.ms >= 300, QByteArray::number(outcome.ms));
        QCOMPARE(acceptor->outcome(), Why::TimedOut);
        QVERIFY(m_created.isEmpty()); // taken by the acceptor, which ignored it
        return;
    }
    case EarlyAnswer::ThenAnOlderRequestLost: {
        const quint64 first = id;
        id = client().sendMessageToPLK(testMessage(10015, "2"), acceptor);
        QVERIFY(id != 0 && id != first);
        m_plk->sendLine(Handled, false, id, "early");
        QTRY_COMPARE(acceptor->answerPayload(), QStringLiteral("early"));
        m_plk->closePeer();
        QTRY_VERIFY(!client().isConnect());
        break;
    }
    }
    QTRY_COMPARE(acceptor->answerPayload(), QStringLiteral("early"));
    for (int i = 0; i < 2; ++i) {
        const Outcome outcome = timedWait(*acceptor, 5);
        QVERIFY(outcome.result);
        QVERIFY2(outcome.ms < 500, QByteArray::number(outcome.ms));
        QCOMPARE(acceptor->outcome(), Why::Answered);
        QCOMPARE(acceptor->answerPayload(), QStringLiteral("early"));
        QCOMPARE(acceptor->answerId(), id);
    }
}

enum class NoRequest {
    NeverSent,
    EmptyMessage,
    WithAnAnswerToPLK,
};
Q_DECLARE_METATYPE(NoRequest)

// Nothing can answer an acceptor that carries no request of its own: its wait ends at
// once, not by its time.
void tst_PLKMessageAcceptor::waitWithoutARequestEndsAtOnce_data()
{
    QTest::addColumn<NoRequest>("how");
    QTest::newRow("never handed to a send") << NoRequest::NeverSent;
    QTest::newRow("handed over with an empty message") << NoRequest::EmptyMessage;
    QTest::newRow("given with an answer to PLK") << NoRequest::WithAnAnswerToPLK;
}

void tst_PLKMessageAcceptor::waitWithoutARequestEndsAtOnce()
{
    QFETCH(NoRequest, how);
    const auto acceptor = std::make_shared<PLKMessageAcceptor>();
    if (how == NoRequest::EmptyMessage)
        QCOMPARE(client().sendMessageToPLK(nullptr, acceptor), quint64(0));
    if (how == NoRequest::WithAnAnswerToPLK) {
        QCOMPARE(
            client().sendMessageToPLK(testMessage(10020, "answer", 77), acceptor), quint64(77));
        QVERIFY(m_plk->waitForLines(1));
        m_plk->sendLine(Handled, false, 77, "not for the acceptor");
        QTRY_COMPARE(m_created.size(), 1);
    }
    const Outcome outcome = timedWait(*acceptor, 5);
    QVERIFY(!outcome.result);
    QVERIFY2(outcome.ms < 500, QByteArray::number(outcome.ms));
    QCOMPARE(acceptor->outcome(), Why::NotSent);
    QVERIFY(acceptor->answerPayload().isNull());
}

// A send from another thread reaches the owning thread only when its event loop runs:
// a wait started before that waits for the request, and for its answer.
void tst_PLKMessageAcceptor::waitOnARequestOnItsWayFromAnotherThread()
{
    const auto acceptor = std::make_shared<PLKMessageAcceptor>();
    std::thread sender([&] { client().sendMessageToPLK(testMessage(10015, "1"), acceptor); });
    sender.join();
    QVERIFY(m_plk->lines.isEmpty()); // not sent yet: the owning thread ran no event loop
    QTimer answer;
    connect(&answer, &QTimer::timeout, m_plk.get(), [&] {
        if (m_plk->lines.isEmpty())
            return;
        answer.stop();
        m_plk->sendLine(Handled, false, m_plk->lastLine().id, "ok");
    });
    answer.start(20);
    const Outcome outcome = timedWait(*acceptor, 5);
    QVERIFY(outcome.result);
    QVERIFY2(outcome.ms < 3000, QByteArray::number(outcome.ms));
    QCOMPARE(acceptor->answerPayload(), QStringLiteral("ok"));
}

// Answered once, then sent again with a request that is never answered: the timed-out
// wait reports no answer, not the first one.
void tst_PLKMessageAcceptor::reusedAcceptorForgetsItsLastAnswer()
{
    const auto acceptor = sendRequest();
    QVERIFY(m_plk->waitForLines(1));
    const quint64 id = m_plk->lastLine().id;
    m_plk->sendLine(Handled, false, id, "first");
    QVERIFY(acceptor->WaitResponse(5));
    QCOMPARE(acceptor->answerPayload(), QStringLiteral("first"));

    QVERIFY(client().sendMessageToPLK(testMessage(10015, "2"), acceptor) != 0);
    QVERIFY(!acceptor->WaitResponse(1));
    QCOMPARE(acceptor->outcome(), Why::TimedOut);
    QCOMPARE(acceptor->answerPayload(), QString());
    QCOMPARE(acceptor->answerId(), quint64(0));
}

void tst_PLKMessageAcceptor::lateAnswerIsTakenByTheClient()
{
    const auto acceptor = sendRequest();
    QVERIFY(m_plk->waitForLines(1));
    const quint64 id = m_plk->lastLine().id;
    QVERIFY(!acceptor->WaitResponse(1));
    m_plk->sendLine(Handled, false, id, "late");
    m_plk->sendLine(Handled, false, id, "later");
    QTRY_COMPARE(m_created.size(), 1);
    QCOMPARE(m_created[0].payload, QStringLiteral("later"));
    QCOMPARE(m_created[0].id, quint64(0));
}

void tst_PLKMessageAcceptor::secondWaitOnTheSameAcceptorFailsAtOnce()
{
    const auto acceptor = sendRequest();
    QVERIFY(m_plk->waitForLines(1));
    const quint64 id = m_plk->lastLine().id;
    Outcome inner { true, -1 };
    Why innerOutcome = Why::NotWaited;
    QTimer::singleShot(100, this, [&] {
        inner = timedWait(*acceptor, 5);
        innerOutcome = acceptor->outcome();
        m_plk->sendLine(Handled, false, id, "ok");
    });
    QVERIFY(acceptor->WaitResponse(5));
    QVERIFY(!inner.result);
    QVERIFY2(inner.ms >= 0 && inner.ms < 500, QByteArray::number(inner.ms));
    QCOMPARE(innerOutcome, Why::AlreadyWaiting);
    QCOMPARE(acceptor->outcome(), Why::Answered); // the running wait's own outcome
}

void tst_PLKMessageAcceptor::nestedWait_data()
{
    QTest::addColumn<int>("outerSeconds");
    QTest::addColumn<int>("innerSeconds");
    QTest::addColumn<int>("outerAnswerMs"); // -1: none
    QTest::addColumn<bool>("outerResult");
    QTest::newRow("outer answer during the inner wait") << 10 << 2 << 300 << true;
    QTest::newRow("outer time runs out during the inner wait") << 1 << 3 << -1 << false;
    QTest::newRow("outer answer after its time, during the inner wait") << 1 << 3 << 2000 << false;
}

void tst_PLKMessageAcceptor::nestedWait()
{
    QFETCH(int, outerSeconds);
    QFETCH(int, innerSeconds);
    QFETCH(int, outerAnswerMs);
    const auto outer = sendRequest();
    QVERIFY(m_plk->waitForLines(1));
    const quint64 outerId = m_plk->lastLine().id;
    if (outerAnswerMs >= 0)
        QTimer::singleShot(outerAnswerMs, m_plk.get(),
                           [&] { m_plk->sendLine(Handled, false, outerId, "outer"); });

    Outcome inner { true, -1 };
    QElapsedTimer clock;
    qint64 innerEnded = -1;
    QTimer::singleShot(100, this, [&] {
        const auto acceptor = sendRequest(); // never answered
        inner = timedWait(*acceptor, innerSeconds);
        innerEnded = clock.elapsed();
    });
    clock.start();
    const bool outerResult = outer->WaitResponse(outerSeconds);
    const qint64 outerEnded = clock.elapsed();

    QTEST(outerResult, "outerResult");
    QVERIFY(!inner.result);
    QVERIFY2(inner.ms >= innerSeconds * 1000, QByteArray::number(inner.ms));
    QVERIFY(innerEnded >= 0);
    // the inner wait ran to its end first, and the outer one returned as it resumed
    QVERIFY2(outerEnded - innerEnded < 800, QByteArray::number(outerEnded - innerEnded));
}

// The client drops its share once the answer came or the link ended: the acceptor is
// destroyed while its wait is still on the stack, which then returns without touching it.
void tst_PLKMessageAcceptor::acceptorReleasedByTheClientDuringItsWait_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("after the answer") << true;
    QTest::newRow("when the link ends") << false;
}

void tst_PLKMessageAcceptor::acceptorReleasedByTheClientDuringItsWait()
{
    QFETCH(bool, answered);
    auto acceptor = sendRequest();
    QVERIFY(m_plk->waitForLines(1));
    const quint64 id = m_plk->lastLine().id;
    PLKMessageAcceptor *waiting = acceptor.get();
    acceptor.reset(); // the client holds the only share
    QTimer::singleShot(200, m_plk.get(), [&] {
        if (answered)
            m_plk->sendLine(Handled, false, id, "ok");
        else
            m_plk->closePeer();
    });
    const Outcome outcome = timedWait(*waiting, 5);
    QCOMPARE(outcome.result, answered);
    QVERIFY2(outcome.ms < 3000, QByteArray::number(outcome.ms));
}

void tst_PLKMessageAcceptor::waitInsideAcceptEndsByItsTime()
{
    Outcome inner { true, -1 };
    client().factoryCenter().Register(
            EnMessageFromPLKCategory(Handled + 1),
            std::make_shared<CallbackCreator>([&](const QString &, quint64) {
                const auto acceptor = sendRequest();
                inner = timedWait(*acceptor, 1);
            }));
    m_plk->sendLine(Handled + 1, true, 5, "wait here");
    QVERIFY(m_plk->waitForLines(1));
    // answered at once, and a notification meanwhile: neither can be read during the wait
    m_plk->sendLine(Handled, false, m_plk->lastLine().id, "answer");
    m_plk->sendLine(Handled, false, 0, "meanwhile");
    QTRY_VERIFY(inner.ms >= 0);
    QVERIFY(!inner.result);
    QVERIFY2(inner.ms >= 1000, QByteArray::number(inner.ms));
    // the answer reached the idle acceptor; the notification is not lost
    QTRY_COMPARE(m_created.size(), 1);
    QCOMPARE(m_created[0].payload, QStringLiteral("meanwhile"));
}

void tst_PLKMessageAcceptor::handlerAnswersUnderPLKsId()
{
    client().factoryCenter().Register(EnMessageFromPLKCategory(Handled + 2),
                                      std::make_shared<EchoCreator>());
    m_plk->sendLine(Handled + 2, true, 777, "ping");
    QVERIFY(m_plk->waitForLines(1));
    QCOMPARE(m_plk->lines.last(), QStringLiteral("10020:^_^:1:^_^:777:^_^:echo ping"));
}

// A PLKMessageAcceptor made by a creator for PLK's request was never sent: it takes the
// request under PLK's id, and a wait on it returns that at once.
void tst_PLKMessageAcceptor::handlersAcceptorTakesPLKsRequest()
{
    std::shared_ptr<PLKMessageAcceptor> handler; // kept past its Accept()
    struct Creator : IZORFactoryCreator<IPLKMessageAcceptor, IPLKMessageParam>
    {
        std::shared_ptr<PLKMessageAcceptor> *made;
        std::shared_ptr<IPLKMessageAcceptor> Create(IPLKMessageParam *) override
        {
            *made = std::make_shared<PLKMessageAcceptor>();
            return *made;
        }
    };
    auto creator = std::make_shared<Creator>();
    creator->made = &handler;
    client().factoryCenter().Register(EnMessageFromPLKCategory(Handled + 3), creator);
    m_plk->sendLine(Handled + 3, true, 777, "request");
    QTRY_VERIFY(handler);
    QTRY_COMPARE(handler->answerPayload(), QStringLiteral("request"));
    QCOMPARE(handler->answerId(), quint64(777));
    const Outcome outcome = timedWait(*handler, 5);
    QVERIFY(outcome.result);
    QVERIFY2(outcome.ms < 500, QByteArray::number(outcome.ms));
    QCOMPARE(handler->outcome(), Why::Answered);
}

void tst_PLKMessageAcceptor::responderCopiesCarryTheId()
{
    struct Responder : IPLKMessageResponser
    {
        using IPLKMessageResponser::IPLKMessageResponser;
        using IPLKMessageResponser::RequestId;
        void SendResponse() override { }
    };
    const Responder source(42);
    const Responder copy(source);
    Responder assigned(1);
    assigned = source;
    QCOMPARE(copy.RequestId(), quint64(42));
    QCOMPARE(assigned.RequestId(), quint64(42));
}

void tst_PLKMessageAcceptor::applicationQuitInsideExecIsNotAnAnswer()
{
    // As in a host: the wait runs inside the application's exec(), and something quits
    // the application meanwhile.
    const auto acceptor = sendRequest();
    Outcome first { true, -1 };
    Outcome second { true, -1 };
    QTimer::singleShot(0, qApp, [&] {
        QTimer::singleShot(200, qApp, &QCoreApplication::quit);
        first = timedWait(*acceptor, 5);
        // the quit is still pending: a new wait returns at once, and not with success
        second = timedWait(*acceptor, 5);
    });
    QTimer guard; // should the quit end nothing, exec() would never return
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    guard.start(30000);
    QCOMPARE(QCoreApplication::exec(), 0);

    QVERIFY(!first.result);
    QVERIFY2(first.ms >= 0 && first.ms < 3000, QByteArray::number(first.ms));
    QVERIFY(!second.result);
    QVERIFY2(second.ms >= 0 && second.ms < 500, QByteArray::number(second.ms));

    // Once exec() has returned, a wait runs as usual: a host's clean-up after exec()
    // may still wait for an answer.
    const auto after = sendRequest();
    QVERIFY(m_plk->waitForLines(2));
    const quint64 id = m_plk->lastLine().id;
    QTimer::singleShot(200, m_plk.get(), [&] { m_plk->sendLine(Handled, false, id, "ok"); });
    const Outcome outcome = timedWait(*after, 5);
    QVERIFY(outcome.result);
    QVERIFY2(outcome.ms >= 150, QByteArray::number(outcome.ms));
}

void tst_PLKMessageAcceptor::applicationQuitIsNotAnAnswer()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QSKIP("Qt 6's quit() does nothing while exec() does not run: nothing quits here");
#endif
    const auto acceptor = sendRequest();
    QTimer::singleShot(200, qApp, &QCoreApplication::quit);
    Outcome outcome = timedWait(*acceptor, 5);
    QVERIFY(!outcome.result);
    QVERIFY2(outcome.ms < 3000, QByteArray::number(outcome.ms));
    QCOMPARE(acceptor->outcome(), Why::ApplicationQuit);

    // the quit is still pending: a new wait returns at once, and not with success
    outcome = timedWait(*acceptor, 5);
    QVERIFY(!outcome.result);
    QVERIFY2(outcome.ms < 500, QByteArray::number(outcome.ms));
    QCOMPARE(acceptor->outcome(), Why::ApplicationQuit);
}

QTEST_MAIN(tst_PLKMessageAcceptor)
#include "tst_plkmessageacceptor.moc"
