// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORCOMMANDEVENT_P_H
#define ZORCOMMANDEVENT_P_H

#include "ZORCommandParam.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QString>

#include <optional>

// A posted command on its way to ZORCommandMgr::event. It carries the name, not the
// command, so that delivery runs whatever is registered under the name by then.
// Internal: the manager recognises it by its class, never by its type number, which
// any other event may share.
class ZORCommandEvent final : public QEvent
{
public:
    // delayMs: the delay it was posted with, 0 for none; the log names it.
    ZORCommandEvent(const QString &name, const ZORCommandParam &params, int delayMs = 0);
    // A delayed command queued from another thread: its delay, counted from the call,
    // runs on the manager's thread from delivery on.
    ZORCommandEvent(
        const QString &name, const ZORCommandParam &params, QDeadlineTimer due, int delayMs);
    ~ZORCommandEvent() override;

    const QString &commandName() const;
    const ZORCommandParam &params() const;
    const std::optional<QDeadlineTimer> &due() const;
    int delayMs() const { return m_delayMs; }

private:
    QString m_name;
    ZORCommandParam m_params;
    std::optional<QDeadlineTimer> m_due;
    int m_delayMs = 0;
};

#endif
