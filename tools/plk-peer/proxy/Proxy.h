// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef PLKPEER_PROXY_PROXY_H
#define PLKPEER_PROXY_PROXY_H

#include "ZORPLKPacketCodec.h"
#include "faults/Fault.h"
#include "Printer.h"

#include <QObject>
#include <QPointer>

class QTcpServer;
class QTcpSocket;

namespace plkpeer {

class FaultStream;
class Recorder;

// A tap between a host and PLK: listens on 127.0.0.1, connects each host to PLK on
// 127.0.0.1 and forwards the bytes of both directions unchanged, in order. Each
// direction is also decoded with the library's codec for the transcript (and the
// recorder), but what is forwarded is always the bytes as they came, malformed ones
// included. One host at a time, as with PLK itself.
//
// Memory stays bounded when one side sends faster than the other reads: a side is
// no longer read while more than HighWaterBytes wait to be written to the other, so
// TCP holds the sender back, and it is read again once they drop to LowWaterBytes.
//
// With faults, a direction's bytes pass through a fault stream on their way out; what
// the stream holds back counts toward the high-water mark like the socket's own bytes.
class Proxy : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 HighWaterBytes = 4 << 20;
    static constexpr qint64 LowWaterBytes = 1 << 20;
    static constexpr qint64 ReadBufferBytes = 256 << 10; // per socket, ahead of the forwarding
    static constexpr qint64 ChunkBytes = 64 << 10; // read and forwarded at a time

    Proxy(Printer &printer, quint16 plkPort, QObject *parent = nullptr);
    ~Proxy() override;

    bool listen(quint16 port, QString *error);
    quint16 port() const;
    // Told of everything that passes; may be null.
    void setRecorder(Recorder *recorder) { m_recorder = recorder; }
    // Faults for the next hosts, each applied to the directions it names.
    void setFaults(const QVector<Fault> &faults, quint64 seed);

Q_SIGNALS:
    // A host's conversation is over: both connections are closed.
    void sessionEnded();

private:
    using Direction = Printer::Direction;

    // One end of the conversation, and the decoding of what it sends.
    struct Side
    {
        QPointer<QTcpSocket> socket;
        ZORPLKPacketCodec codec;
        Direction sends = Direction::HostToPlk; // what this side's bytes are
        bool ended = false; // it closed (or failed); its last bytes may still be forwarded
        bool paused = false; // not read: the other side's write buffer is full
        qint64 undelivered = 0; // bytes it sent after the other side was gone
        FaultStream *faults = nullptr; // what it sends passes here, when set
    };

    void onNewConnection();
    void onPlkConnected();
    void onPlkError();
    void onEnded(Side &side);
    void pump(Side &from, Side &to);
    void observe(Side &from, const QByteArray &bytes);
    void closeWhenDrained(Side &from, Side &to);
    void finishSession();
    void endByFault(Side &to, bool reset);
    Side &other(Side &side) { return &side == &m_host ? m_plk : m_host; }
    qint64 waiting(const Side &from, const Side &to) const;
    bool connected(const Side &side) const;
    static QString name(const Side &side);

    Printer &m_printer;
    quint16 m_plkPort;
    QTcpServer *m_server;
    Recorder *m_recorder = nullptr;
    Side m_host;
    Side m_plk;
    bool m_plkReached = false; // the connection to PLK was made for this host
    bool m_hostClosedFirst = false;
    bool m_finishing = false;
    quint64 m_connections = 0;
};

} // namespace plkpeer

#endif
