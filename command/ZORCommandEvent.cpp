// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORCommandEvent_p.h"

ZORCommandEvent::ZORCommandEvent(const QString &name, const ZORCommandParam &params, int delayMs)
    : QEvent(QEvent::User)
    , m_name(name)
    , m_params(params)
    , m_delayMs(delayMs)
{
}

ZORCommandEvent::ZORCommandEvent(
    const QString &name, const ZORCommandParam &params, QDeadlineTimer due, int delayMs)
    : QEvent(QEvent::User)
    , m_name(name)
    , m_params(params)
    , m_due(due)
    , m_delayMs(delayMs)
{
}

ZORCommandEvent::~ZORCommandEvent() = default;

const QString &ZORCommandEvent::commandName() const
{
    return m_name;
}

const ZORCommandParam &ZORCommandEvent::params() const
{
    return m_params;
}

// Empty unless built with a deadline.
const std::optional<QDeadlineTimer> &ZORCommandEvent::due() const { return m_due; }
