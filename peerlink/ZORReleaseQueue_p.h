// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORRELEASEQUEUE_P_H
#define ZORRELEASEQUEUE_P_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>

// Gives large memory back one piece per turn of the thread's event loop. Freeing
// 100 MB takes milliseconds: done in the turn that delivered a large line, or two of
// them in one turn, it would hold the host's thread for longer than a frame. A timer
// runs them, one per millisecond: the host's own timers that are due run in between.
class ZORReleaseQueue : public QObject
{
public:
    ZORReleaseQueue();

    // Runs `release` on a later turn, after those pushed before it.
    void push(std::function<void()> release);
    // Frees the array on later turns, a few MiB per turn: giving back 100 MB at once
    // takes longer than a frame on a busy machine. An array shared with someone else
    // is only let go of.
    void discard(QString &&text);
    void discard(QByteArray &&bytes);
    static constexpr int StepBytes = 8 << 20;

private:
    void runOne();
    template <typename Array> void shrinkLater(Array &&array);

    std::deque<std::function<void()>> m_pending;
    QTimer m_timer;
};

#endif
