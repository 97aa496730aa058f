// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORPLKRECONNECTOR_P_H
#define ZORPLKRECONNECTOR_P_H

#include "ZORPLKChatClient.h"

#include <QObject>
#include <QTimer>

#include <functional>

// Brings the link back after it ends, unless the host stopped it: waits the policy's
// delay for each attempt of an outage, counts the attempts, and gives up after the
// policy's last. Knows no socket: it is told of the host's calls and of the link's
// ups and downs, asks whether the link is busy (up, or an attempt running), and hands
// each attempt that is due to whoever made it.
class ZORPLKReconnector : public QObject
{
    Q_OBJECT
public:
    using Policy = ZORPLKChatClient::ReconnectPolicy;
    // Whether the link is up or an attempt runs: then nothing is scheduled.
    using BusyCheck = std::function<bool()>;
    // Makes an attempt on the port, as connectToPLK() does.
    using Attempt = std::function<void(quint16 port)>;

    ZORPLKReconnector(BusyCheck busy, Attempt attempt);

    void setPolicy(const Policy &policy);
    const Policy &policy() const { return m_policy; }

    // The delay of an outage's attempt (from 1) before its spread: the first delay
    // times factor^(attempt-1), at most the longest delay; then spread by +/- jitter
    // of itself, where spread is in [-1, 1). Never below 0 nor above the longest delay.
    static int delayMs(const Policy &policy, int attempt, double spread);

    // The host calls start() or connectToPLK() with port: the attempt it makes
    // replaces the one that was waiting, and a reconnection that gave up begins anew.
    void hostStarts(quint16 port);
    // The host calls stop(): no attempt until its next start.
    void hostStops();
    // Marks a host call on the stack: endings that come from inside it leave the
    // scheduling to the caller, once the call is done (a start() that ends the old link
    // has its new attempt running by then).
    class HostCall
    {
    public:
        explicit HostCall(ZORPLKReconnector &reconnector)
            : m_reconnector(reconnector)
        {
            ++m_reconnector.m_hostCalls;
        }
        ~HostCall() { --m_reconnector.m_hostCalls; }
        Q_DISABLE_COPY(HostCall)

    private:
        ZORPLKReconnector &m_reconnector;
    };

    // A connection came up: the next outage counts from 1 again.
    void linkUp();
    // The link ended or an attempt failed: the next attempt is scheduled, unless a host
    // call is on the stack.
    void linkEnded();
    // With the policy on, a link that is down with no attempt running gets its next
    // attempt, whatever ended it but stop(). What comes while the next attempt is
    // waiting or running (the second report of one ending, say) is no new outage.
    void scheduleIfDown();

    bool isWaiting() const { return m_timer.isActive(); }

Q_SIGNALS:
    void scheduled(int attempt, int delayMs);
    void gaveUp(int attempts);

private:
    void resetCount();

    BusyCheck m_busy;
    Attempt m_attempt;
    Policy m_policy;
    QTimer m_timer;
    quint16 m_port = 0; // of the host's latest start() or connectToPLK()
    bool m_stopped = true; // by stop(), or no start yet: no reconnection
    int m_attempts = 0; // of the current outage
    bool m_gaveUp = false;
    int m_hostCalls = 0; // start(), connectToPLK() or stop() on the stack
};

#endif
