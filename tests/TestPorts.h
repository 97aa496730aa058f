// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef TESTPORTS_H
#define TESTPORTS_H

// Ports on 127.0.0.1 that a connect cannot complete on, for the tests and the bench.

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

// A port of 127.0.0.1 that refuses connections: bound, never listening, and held for
// as long as this lives, so that no other process can take it meanwhile (a port that
// a closed server released could be listened on by then).
class RefusingPort
{
public:
    RefusingPort() { m_socket.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress); }
    quint16 port() const { return m_socket.localPort(); }

private:
    QTcpSocket m_socket;
};

// A listener on 127.0.0.1 whose queue of unaccepted connections is full, so that a
// further connection neither completes nor is refused (on Linux the kernel drops its
// handshake). stalls() is false on a system that completes or refuses them all.
class FullListener
{
public:
    FullListener()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        m_server.pauseAccepting();
        // Probes fill the queue until one neither connects nor is refused.
        for (int i = 0; i < 1000; ++i) {
            auto probe = std::make_unique<QTcpSocket>();
            probe->connectToHost(QHostAddress::LocalHost, m_server.serverPort());
            const bool connected = probe->waitForConnected(300);
            m_stalls = !connected && probe->error() == QAbstractSocket::SocketTimeoutError;
            m_queued.push_back(std::move(probe));
            if (!connected)
                break; // stalled, or refused as some systems do once the queue is full
        }
    }
    bool stalls() const { return m_stalls; }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
    std::vector<std::unique_ptr<QTcpSocket>> m_queued;
    bool m_stalls = false;
};

#endif
