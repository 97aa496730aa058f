#include "PLKMessageAcceptor.h"

#include "ZOROwningThread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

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
    if (!m_wait || m_wait->outcome != Outcome::Waiting)
        return;
    m_answerPayload = payload;
    m_answerId = id;
    m_wait->outcome = Outcome::Answered;
    m_wait->loop.quit();
}

void PLKMessageAcceptor::RequestRegistered(quint64) { m_lost.reset(); }

void PLKMessageAcceptor::RequestLost(LostReason reason, quint64)
{
    requestLost(reason == LostReason::LinkEnded ? Outcome::LinkEnded : Outcome::NotSent);
}

void PLKMessageAcceptor::requestLost(Outcome why)
{
    m_lost = why; // a later wait ends at once too
    if (m_wait && m_wait->outcome == Outcome::Waiting) {
        m_wait->outcome = why;
        m_wait->loop.quit();
    }
}

bool PLKMessageAcceptor::WaitResponse(int seconds)
{
    const QObject *owner = ZOROwningThread::acceptorOwner();
    if (owner && !ZOROwningThread::check(owner, "PLKMessageAcceptor::WaitResponse"))
        return false; // refused: nothing of this acceptor is touched from here
    if (m_wait) {
        // The running wait keeps its own outcome and stores it when it returns.
        m_outcome = Outcome::AlreadyWaiting;
        return false;
    }
    m_answerPayload.clear();
    m_answerId = 0;
    if (m_lost) {
        m_outcome = *m_lost;
        return false;
    }

    Wait wait;
    m_wait = &wait;
    m_outcome = Outcome::Waiting;
    const int limit = qMax(seconds, 1);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(1000);
    timer.setTimerType(Qt::PreciseTimer); // whole seconds, never early
    QElapsedTimer clock;
    QObject::connect(&timer, &QTimer::timeout, &wait.loop, [&] {
        if (++ticks < limit || wait.outcome != Outcome::Waiting)
            return;
        // Windows' timers may fire a millisecond early: the wait never ends before its
        // seconds, so the rest is waited for.
        const qint64 left = qint64(limit) * 1000 - clock.elapsed();
        if (left > 0) {
            timer.start(int(left));
            return;
        }
        wait.outcome = Outcome::TimedOut;
        wait.loop.quit();
    });
    clock.start();
    timer.start();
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
