// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORPLKCHATWORKER_P_H
#define ZORPLKCHATWORKER_P_H

#include "ZORLogging.h"
#include "ZORPLKChatClient.h"
#include "ZORSocketOwnerCheck.h"
#include "ZORReleaseQueue_p.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;

// Owns the TCP connection to PLK: writes the packets of outgoing lines, decodes
// incoming packets into lines, and reports when a connection comes up and ends.
//
// Every attempt gets a socket and a receive buffer of its own, so a host can
// reconnect as often as PLK restarts. An attempt either blocks (start()) or runs from
// the event loop (connectToPLK()); both end in linkUp(), or in connectFailed()
// followed by the end report linkEnded(). The close handling of a connection finishes
// its socket work before it emits, and once a newer connection has come up, what an
// older one still emits is dropped. Called on the owning thread only: the client
// checks the thread and the port before it calls.
class ZORPLKChatWorker : public QObject
{
    Q_OBJECT
public:
    // Takes each line received, in order, as it comes out of its packet, with the
    // packet's size in bytes. A plain call rather than a signal: the line is handed
    // over, not copied, and a line costs no signal emission. A long line may come in
    // two parts, its head (the fields before the payload) and the rest; head is empty
    // for a line in one part. connectionId: the number of the connection it came on.
    using LineReceiver = std::function<void(
        QString &&head, QString &&line, quint64 connectionId, int packetBytes)>;

    // The drop log and the release queue are the client's, lent for the worker's life:
    // the worker notes the bytes it drops there and frees its large buffers there.
    ZORPLKChatWorker(zor4log::DropLog &drops, ZORReleaseQueue &releases);
    ~ZORPLKChatWorker() override;

    // How long an attempt may take, in ms.
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    int connectTimeout() const { return m_connectTimeoutMs; }
    // Who may be at the other end; judged after each connect, before linkUp().
    ZORSocketOwnerCheck &peerCheck() { return m_peerCheck; }
    void setLineReceiver(LineReceiver receiver) { m_lineReceiver = std::move(receiver); }
    // Whether an attempt is running: started, neither connected nor failed yet.
    bool attemptRunning() const;

    // Returns once the attempt has connected or failed. port: neither 0 nor 65535.
    void start(quint16 port);
    // Returns at once; the outcome is signalled from the event loop, never from inside.
    void connectToPLK(quint16 port);
    void stop();
    // Whether a connected socket would take a packet now.
    bool canWrite() const;
    // True when the packet, from byte `start` on (ZORPLKPacketCodec::finishPacket()
    // leaves room in front), was handed to the connected socket. A large packet is
    // kept, not copied, and handed to the socket a slice at a time as the socket
    // drains; later packets wait behind it.
    bool write(QByteArray packet, int start = 0);

Q_SIGNALS:
    // A connection is up, and admitted by the peer check.
    void linkUp(quint64 connectionId);
    // The link, or an attempt, has ended: once or twice per ending (see closeLink()).
    void linkEnded();
    // An attempt ended without a connection; linkEnded() follows.
    void connectFailed(ZORPLKChatClient::ConnectFailure reason);

private:
    struct Link;
    class Busy;
    Q_DISABLE_COPY(ZORPLKChatWorker)

    std::shared_ptr<Link> beginAttempt(quint16 port, bool blocking);
    std::shared_ptr<Link> openLink();
    void onConnected(const std::shared_ptr<Link> &link);
    void endAttempt(const std::shared_ptr<Link> &link, ZORPLKChatClient::ConnectFailure why,
        const char *reason);
    void readLink(const std::shared_ptr<Link> &link);
    void closeLink(const std::shared_ptr<Link> &link);
    void detachLink(Link &link);
    void feedSocket(Link &link);
    bool superseded(const Link &link) const;
    // The peer check; a refused link is ended here.
    bool admitPeer(const std::shared_ptr<Link> &link);

    std::shared_ptr<Link> m_link; // the newest connection, if any
    quint16 m_port = 0;
    int m_connectTimeoutMs = 30000;
    QTimer m_attemptTimer; // bounds the running attempt of connectToPLK()
    quint64 m_lastConnectionId = 0; // connections opened so far; the first is 1
    quint64 m_newestUpConnectionId = 0; // the newest one that reported linkUp()
    int m_depth = 0; // calls of the worker on the stack
    int m_reporting = 0; // close reports being emitted
    std::vector<QTcpSocket *> m_retired; // closed sockets, destroyed when nothing runs them
    LineReceiver m_lineReceiver;
    zor4log::DropLog &m_drops;
    ZORReleaseQueue &m_releases;
    bool m_quitHooked = false; // the application's quit flushes the drop reports
    ZORSocketOwnerCheck m_peerCheck;
};

#endif
