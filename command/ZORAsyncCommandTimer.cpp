// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORAsyncCommandTimer_p.h"

#include "ZORCommandMgr_p.h"

#include <QTimer>

ZORAsyncCommandTimer::ZORAsyncCommandTimer(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
{
}

ZORAsyncCommandTimer::ZORAsyncCommandTimer(
    const QString &name, const ZORCommandParam &params, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_params(params)
{
}

ZORAsyncCommandTimer::~ZORAsyncCommandTimer() = default;

void ZORAsyncCommandTimer::start(int delay, int delayMs)
{
    m_delayMs = delayMs;
    QTimer::singleShot(delay, this, &ZORAsyncCommandTimer::onTimeOut);
}

void ZORAsyncCommandTimer::onTimeOut()
{
    // Through the process-wide manager, whichever manager queued the command; the
    // name is looked up again there and once more at delivery. An unregistered name
    // queues nothing.
    ZORCommandMgrPrivate::get(ZORCommandMgr::getInstance())->postDue(m_name, m_params, m_delayMs);
    // The single shot touches its receiver no more once the slot has returned.
    delete this;
}
