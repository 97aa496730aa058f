#include "PLKMessageAcceptor.h"

#include "ZOROwningThread.h"

#include <QEventLoop>
#include <QTimer>

// The state of one wait lives on WaitResponse()'s stack, not in the acceptor: the
// acceptor may be destroyed while its own loop runs (the client drops its last
// share right after Accept()), and the wait must still return its outcome.
struct PLKMessageAcceptor::Wait
{
    QEventLoop loop;
    bool answered = false; // Accept() came in time; nothing changes this afterwards
    bool expired = false;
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

void PLKMessageAcceptor::Accept(const QString &, quint64)
{
    if (!m_wait || m_wait->expired || m_wait->answered)
        return;
    m_wait->answered = true;
    m_wait->loop.quit();
}

bool PLKMessageAcceptor::WaitResponse(int seconds)
{
    const QObject *owner = ZOROwningThread::acceptorOwner();
    if (owner && !ZOROwningThread::check(owner, "PLKMessageAcceptor::WaitResponse"))
        return false;
    if (m_wait)
        return false; // already waiting: the running wait keeps its own outcome

    Wait wait;
    m_wait = &wait;
    const int limit = qMax(seconds, 1);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(1000);
    timer.setTimerType(Qt::PreciseTimer); // whole seconds, never early
    QObject::connect(&timer, &QTimer::timeout, &wait.loop, [&] {
        if (++ticks < limit || wait.answered)
            return;
        wait.expired = true;
        wait.loop.quit();
    });
    timer.start();
    // All events, user input included: the host's interface stays live meanwhile.
    // A nested wait runs to its end before this loop sees its quit.
    wait.loop.exec(QEventLoop::AllEvents);

    // Nothing of the acceptor is touched if it was destroyed meanwhile.
    if (!wait.acceptorGone)
        m_wait = nullptr;
    return wait.answered;
}
