// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORReleaseQueue_p.h"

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

// Each turn the array gives back its last StepBytes (realloc shrinks a large block in
// place), until it is small enough to go at once.
template <typename Array> void ZORReleaseQueue::shrinkLater(Array &&array)
{
    push([this, array = std::move(array)]() mutable {
        constexpr int step = StepBytes / int(sizeof(*array.constData()));
        if (!array.isDetached() || array.size() <= step) {
            array = Array();
            return;
        }
        array.resize(array.size() - step);
        array.squeeze();
        shrinkLater(std::move(array));
    });
}

void ZORReleaseQueue::discard(QString &&text)
{
    if (text.capacity() >= StepBytes / 2)
        shrinkLater(std::move(text));
    else
        text = QString();
}

void ZORReleaseQueue::discard(QByteArray &&bytes)
{
    if (bytes.capacity() >= StepBytes)
        shrinkLater(std::move(bytes));
    else
        bytes = QByteArray();
}
