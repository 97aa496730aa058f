// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORASYNCCOMMANDTIMER_P_H
#define ZORASYNCCOMMANDTIMER_P_H

#include "ZORCommandParam.h"

#include <QObject>
#include <QString>

// Holds one delayed command while its single shot runs, then hands it to the
// process-wide manager as a posted command and destroys itself. Internal. It is made
// on the manager's thread, also for a command queued from another thread, and fires
// while that thread runs its loop. Its parent is the manager that made it: a command
// still waiting when that manager goes (the process-wide one at exit) is freed with
// it, without running.
class ZORAsyncCommandTimer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ZORAsyncCommandTimer)
public:
    explicit ZORAsyncCommandTimer(const QString &name, QObject *parent = nullptr);
    ZORAsyncCommandTimer(
        const QString &name, const ZORCommandParam &params, QObject *parent = nullptr);
    ~ZORAsyncCommandTimer() override;

    // Starts the single shot; onTimeOut() then deletes this object. delayMs, the delay
    // the command was posted with, is for the log (a delay from another thread starts
    // late, with what is left of it).
    void start(int delay, int delayMs);

private Q_SLOTS:
    void onTimeOut();

private:
    QString m_name;
    ZORCommandParam m_params;
    int m_delayMs = 0;
};

#endif
