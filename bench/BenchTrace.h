// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef BENCHTRACE_H
#define BENCHTRACE_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <deque>
#include <mutex>

// With ZOR4_BENCH_TRACE=MS in the environment, the lateness cases print each tick more
// than MS late, with the events of the owning thread that took over 0.2 ms since the
// tick before: which receiver, which event, how long. What the events leave of the
// lateness was spent outside them, in the event dispatcher's wait or the system's.
class BenchApplication : public QCoreApplication
{
public:
    BenchApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // The threshold in ms, or 0 when tracing is off.
    static double traceThresholdMs();
    // Called by a lateness case for each tick: prints the turn when it was late.
    static void tick(double lateMs, qint64 previousNs, qint64 nowNs, const QElapsedTimer &clock);

private:
    struct Slow
    {
        qint64 startNs;
        qint64 durationNs;
        QString what;
    };
    static inline std::deque<Slow> s_slow;
    static inline QElapsedTimer s_clock;
    static inline double s_threshold = 0;
};

#endif
