#include "ZORReleaseQueue.h"

ZORReleaseQueue::ZORReleaseQueue()
{
    m_timer.setSingleShot(true);
    // Not a zero timer: one that is started again from its own timeout may run again
    // in the same turn. A millisecond apart, the host's due timers run in between.
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, &ZORReleaseQueue::runOne);
}

void ZORReleaseQueue::push(std::function<void()> release)
{
    m_pending.push_back(std::move(release));
    if (!m_timer.isActive())
        m_timer.start();
}

void ZORReleaseQueue::runOne()
{
    if (m_pending.empty())
        return;
    const std::function<void()> release = std::move(m_pending.front());
    m_pending.pop_front();
    if (!m_pending.empty())
        m_timer.start();
    release();
}
