#include "PLKMessageAcceptor.h"

#include "ZOROwningThread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <limits>

// The state of one wait lives on WaitResponse()'s stack, not in the acceptor: the
// acceptor may be destroyed while its own loop runs (the client drops its last
// share right after Accept()), and the wait must still return its outcome.
struct PLKMessageAcceptor::Wait
{
    QEventLoop loop;
    // Set once by whatever ends the wait first; nothing changes it afterwards.
    Outcome outcome = Outcome::Waiting;
    bool acceptorGone = false; // the acceptor was destroyed during the wait
};

PLKMessageAcceptor::PLKMessageAcceptor(IPLKMessageParam *param) : IPLKMessageAcceptor(param) { }

PLKMessageAcceptor::~PLKMessageAcceptor()
{
    if (m_wait) {
        m_wait->acceptorGone = true;
        m_wait->loop.quit();
    }
}

void PLKMessageAcceptor::Accept(const QString &payload, quint64 id)
{
    // The request's first answer, or the end of its link, stays; an older request's
    // late answer is not this one's.
    if (m_settled || (m_sent && id != m_requestId))
        return;
    m_answerPayload = payload;
    m_answerId = id;
    m_settled = Outcome::Answered;
    if (m_wait && m_wait->outcome == Outcome::Waiting) {
        m_wait->outcome = Outcome::Answered;
        m_wait->loop.quit();
    }
}

void PLKMessageAcceptor::RequestInTransit(bool arrived)
{
    if (arrived)
        m_inTransit.fetch_sub(1, std::memory_order_relaxed);
    else
        m_inTransit.fetch_add(1, std::memory_order_relaxed);
}

void PLKMessageAcceptor::RequestLost(LostReason reason, quint64)
{
    requestLost(reason == LostReason::LinkEnded ? Outcome::LinkEnded : Outcome::NotSent);
}

void PLKMessageAcceptor::RequestSent(quint64 id)
{
    // A new request: nothing of the last one's answer or end applies to it.
    m_sent = true;
    m_requestId = id;
    m_settled.reset();
    m_answerPayload.clear();
    m_answerId = 0;
}

void PLKMessageAcceptor::requestLost(Outcome why)
{
    if (m_settled)
        return;
    m_settled = why; // a later wait ends at once too
    if (m_wait && m_wait->outcome == Outcome::Waiting) {
        m_wait->outcome = why;
        m_wait->loop.quit();
    }
}

bool PLKMessageAcceptor::WaitResponse(int seconds)
{
    return waitFor(qint64(qMax(seconds, 1)) * 1000);
}

bool PLKMessageAcceptor::WaitResponse(std::chrono::milliseconds timeout)
{
    return waitFor(qMax<qint64>(timeout.count(), 0));
}

bool PLKMessageAcceptor::waitFor(qint64 ms)
{
    const QObject *owner = ZOROwningThread::acceptorOwner();
    if (owner && !ZOROwningThread::check(owner, "PLKMessageAcceptor::WaitResponse"))
        return false; // refused: nothing of this acceptor is touched from here
    if (m_wait) {
        // The running wait keeps its own outcome and stores it when it returns.
        m_outcome = Outcome::AlreadyWaiting;
        return false;
    }
    if (m_settled) {
        m_outcome = *m_settled;
        return m_outcome == Outcome::Answered;
    }
    // Nothing can answer an acceptor that no send has, nor one on its way to a send.
    if (!m_sent && m_inTransit.load(std::memory_order_relaxed) == 0) {
        m_outcome = Outcome::NotSent;
        return false;
    }

    Wait wait;
    m_wait = &wait;
    m_outcome = Outcome::Waiting;
    // One timer to the end of the wait, started again for what is left should it fire
    // early (Windows' timers may, by a millisecond) or not reach that far at once.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QElapsedTimer clock;
    const auto startFor = [&timer](qint64 left) {
        timer.start(int(qMin<qint64>(left, std::numeric_limits<int>::max())));
    };
    QObject::connect(&timer, &QTimer::timeout, &wait.loop, [&] {
        if (wait.outcome != Outcome::Waiting)
            return;
        const qint64 left = ms - clock.elapsed();
        if (left > 0) {
            startFor(left);
            return;
        }
        wait.outcome = Outcome::TimedOut;
        wait.loop.quit();
    });
    clock.start();
    startFor(ms);
    // All events, user input included: the host's interface stays live meanwhile.
    // A nested wait runs to its end before this loop sees its quit.
    wait.loop.exec(QEventLoop::AllEvents);

    // Nothing ended the wait but the loop returned: the application is quitting.
    if (wait.outcome == Outcome::Waiting)
        wait.outcome = Outcome::ApplicationQuit;
    // Nothing of the acceptor is touched if it was destroyed meanwhile.
    if (!wait.acceptorGone) {
        m_wait = nullptr;
        m_outcome = wait.outcome;
    }
    return wait.outcome == Outcome::Answered;
}
