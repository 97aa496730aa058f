#ifndef ZORPLKCHATWORKER_P_H
#define ZORPLKCHATWORKER_P_H

#include "ZORLogging.h"
#include "ZORPLKChatClient.h"
#include "ZORSocketOwnerCheck.h"
#include "ZORReleaseQueue_p.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;

// Owns the TCP connection to PLK: frames outgoing lines into packets, decodes
// incoming packets into lines, and reports when a connection comes up and ends.
//
// Every attempt gets a socket and a receive buffer of its own, so a host can
// reconnect as often as PLK restarts. An attempt either blocks (start()) or runs from
// the event loop (connectToPLK()); both end in connectChanged(true), or in
// connectFailed() followed by the end report stopApp(). The close handling of a
// connection finishes its socket work before it emits, and once a newer connection
// has come up, what an older one still emits is dropped.
class ZORPLKChatWorker : public QObject
{
    Q_OBJECT
public:
    // Takes each line received, in order, as it comes out of its packet, with the
    // packet's size in bytes. A plain call rather than a signal: the line is handed
    // over, not copied, and a line costs no signal emission. A long line may come in
    // two parts, its head (the fields before the payload) and the rest; head is empty
    // for a line in one part. connection: the number of the connection it came on.
    using LineReceiver =
        std::function<void(QString &&head, QString &&line, quint64 connection, int packetBytes)>;

    ZORPLKChatWorker();
    ~ZORPLKChatWorker() override;

    // How long an attempt may take, in ms.
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    int connectTimeout() const { return m_connectTimeoutMs; }
    // Who may be at the other end; judged after each connect, before connectChanged(true).
    ZORSocketOwnerCheck &peerCheck() { return m_peerCheck; }
    void setLineReceiver(LineReceiver receiver) { m_lineReceiver = std::move(receiver); }
    // Where the link's large buffers, and those of the lines it delivered, are freed.
    ZORReleaseQueue &releaseQueue() { return m_releases; }
    // The number of the live connection (as the log counts them), 0 when there is none.
    quint64 liveConnection() const;
    // Whether an attempt is running: started, neither connected nor failed yet.
    bool attemptRunning() const;
    // The reports of input dropped from the link, the receiver's included: the end of
    // a link tells what is still held back.
    zor4log::DropLog &drops() { return m_drops; }

Q_SIGNALS:
    void stopApp();
    void connectChanged(bool connected);
    // An attempt ended without a connection; stopApp() follows.
    void connectFailed(ZORPLKChatClient::ConnectFailure reason);

public Q_SLOTS:
    // Returns once the attempt has connected or failed.
    void start(unsigned short port);
    // Returns at once; the outcome is signalled from the event loop, never from inside.
    void connectToPLK(unsigned short port);
    void stop();
    // True when the line's packet was handed to the connected socket.
    bool sendMessage(const QString &strMsg);

public:
    // The same for a packet encoded already, from byte `start` of `packet` on
    // (ZORPLKPacketCodec::finishPacket()), of a line of `lineChars` characters, for the
    // log; an empty packet is a line too long for one. A large packet is kept, not
    // copied, and handed to the socket a slice at a time as the socket drains. On the
    // owning thread.
    bool sendPacket(QByteArray packet, int start, qint64 lineChars);

private:
    struct Link;
    class Busy;
    Q_DISABLE_COPY(ZORPLKChatWorker)

    std::shared_ptr<Link> beginAttempt(unsigned short port, bool blocking);
    std::shared_ptr<Link> openLink();
    void linkUp(const std::shared_ptr<Link> &link);
    void endAttempt(const std::shared_ptr<Link> &link, ZORPLKChatClient::ConnectFailure why,
        const char *reason);
    void readLink(const std::shared_ptr<Link> &link);
    void feedSocket(Link &link);
    void closeLink(const std::shared_ptr<Link> &link);
    void detachLink(Link &link);
    bool superseded(const Link &link) const;
    // The peer check; a refused link is ended here.
    bool admitPeer(const std::shared_ptr<Link> &link);

    std::shared_ptr<Link> m_link; // the newest connection, if any
    quint16 m_port = 0;
    int m_connectTimeoutMs = 30000;
    QTimer m_attemptTimer; // bounds the running attempt of connectToPLK()
    quint64 m_generations = 0; // connections opened so far
    quint64 m_connectedGeneration = 0; // the newest one that reported connectChanged(true)
    int m_depth = 0; // calls of the worker on the stack
    int m_reporting = 0; // close reports being emitted
    std::vector<QTcpSocket *> m_retired; // closed sockets, destroyed when nothing runs them
    LineReceiver m_lineReceiver;
    ZORReleaseQueue m_releases;
    zor4log::DropLog m_drops;
    bool m_quitHooked = false; // the application's quit flushes the drop reports
    ZORSocketOwnerCheck m_peerCheck;
};

#endif
