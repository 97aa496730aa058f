// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "BenchTrace.h"

#include <QEvent>
#include <QThread>

#include <cstdio>

// Times the events delivered on the application's own thread and, when a timer tick comes late,
// prints the slow ones that overlap the wait for it. notify() wraps each delivery and queues the
// slow ones; tick() searches that queue. Both use the static clock and threshold set here, so the
// application object must exist first; a threshold of 0, also the result of an unset variable,
// turns both off.
BenchApplication::BenchApplication(int &argc, char **argv)
    : QCoreApplication(argc, argv)
{
    s_threshold = qEnvironmentVariableIntValue("ZOR4_BENCH_TRACE");
    s_clock.start();
}

double BenchApplication::traceThresholdMs() { return s_threshold; }

bool BenchApplication::notify(QObject *receiver, QEvent *event)
{
    // Events of other threads are delivered untimed, which keeps them out of s_slow: the queue has
    // no lock.
    if (s_threshold <= 0 || QThread::currentThread() != thread())
        return QCoreApplication::notify(receiver, event);
    const int type = int(event->type()); // the event may be gone after its delivery
    const qint64 start = s_clock.nsecsElapsed();
    const bool done = QCoreApplication::notify(receiver, event);
    const qint64 duration = s_clock.nsecsElapsed() - start;
    if (duration > 200000) {
        const QObject *parent = receiver->parent();
        s_slow.push_back({ start, duration,
            QStringLiteral("%1 (parent %2), event %3")
                .arg(QLatin1String(receiver->metaObject()->className()),
                    QLatin1String(parent ? parent->metaObject()->className() : "none"))
                .arg(type) });
        if (s_slow.size() > 256)
            s_slow.pop_front();
    }
    return done;
}

void BenchApplication::tick(double lateMs, qint64 previousNs, qint64 nowNs, const QElapsedTimer &clock)
{
    if (s_threshold <= 0 || lateMs <= s_threshold)
        return;
    // The case's clock and ours started at different times.
    const qint64 offset = s_clock.nsecsElapsed() - clock.nsecsElapsed();
    double inEvents = 0;
    std::fprintf(stderr, "trace: tick %.1f ms late\n", lateMs);
    for (const Slow &slow : s_slow) {
        // With an offset of 5 ms, a wait from 10 to 12 ms on the case's clock is 15 to 17 ms here.
        // An event from 14 to 16 ms overlaps it and counts with its full 2 ms.
        if (slow.startNs + slow.durationNs < previousNs + offset || slow.startNs > nowNs + offset)
            continue;
        inEvents += slow.durationNs / 1e6;
        std::fprintf(stderr, "trace:   %.2f ms in %s\n", slow.durationNs / 1e6, qPrintable(slow.what));
    }
    std::fprintf(stderr, "trace:   %.2f ms in events over 0.2 ms, the rest elsewhere\n", inEvents);
}
