// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORPLKReconnector_p.h"

#include "ZORLogging.h"

#include <QRandomGenerator>

#include <cmath>

ZORPLKReconnector::ZORPLKReconnector(BusyCheck busy, Attempt attempt)
    : m_busy(std::move(busy))
    , m_attempt(std::move(attempt))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_attempt(m_port);
        scheduleIfDown(); // should the attempt not even have begun
    });
}

void ZORPLKReconnector::setPolicy(const Policy &policy)
{
    m_policy = policy;
    if (!policy.enabled) {
        m_timer.stop();
        resetCount();
    }
}

int ZORPLKReconnector::delayMs(const Policy &policy, int attempt, double spread)
{
    const double factor = qMax(policy.factor, 1.0);
    const double maxDelay = qMax(policy.maxDelayMs, 0);
    double delay = qMax(policy.firstDelayMs, 0) * std::pow(factor, attempt - 1);
    delay = qMin(delay, maxDelay);
    const double jitter = qBound(0.0, policy.jitter, 1.0);
    if (jitter > 0)
        delay *= 1 + jitter * spread;
    return int(qBound(0.0, delay, maxDelay));
}

void ZORPLKReconnector::hostStarts(quint16 port)
{
    m_stopped = false;
    m_port = port;
    if (m_gaveUp)
        resetCount();
    m_timer.stop();
}

void ZORPLKReconnector::hostStops()
{
    m_stopped = true;
    m_timer.stop();
    resetCount();
}

void ZORPLKReconnector::linkUp()
{
    resetCount();
    m_timer.stop();
}

void ZORPLKReconnector::linkEnded()
{
    if (m_hostCalls == 0)
        scheduleIfDown();
}

void ZORPLKReconnector::scheduleIfDown()
{
    if (!m_policy.enabled || m_stopped || m_port == 0 || m_timer.isActive() || m_gaveUp)
        return;
    if (m_busy())
        return;
    if (m_policy.maxAttempts > 0 && m_attempts >= m_policy.maxAttempts) {
        m_gaveUp = true;
        ZOR4_INFO(zor4Link, "no reconnection after %d attempts", m_attempts);
        emit gaveUp(m_attempts);
        return;
    }
    ++m_attempts;
    const int delay =
        delayMs(m_policy, m_attempts, 2 * QRandomGenerator::global()->generateDouble() - 1);
    m_timer.start(delay);
    ZOR4_INFO(zor4Link, "reconnection attempt %d in %d ms", m_attempts, delay);
    emit scheduled(m_attempts, delay);
}

void ZORPLKReconnector::resetCount()
{
    m_attempts = 0;
    m_gaveUp = false;
}
