#ifndef ZORPLKCHATWORKER_H
#define ZORPLKCHATWORKER_H

#include "ZORLogging.h"
#include "ZORReleaseQueue.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;

// Owns the TCP connection to PLK: frames outgoing lines into packets, decodes
// incoming packets into lines, and reports when a connection comes up and ends.
//
// Every start() that connects gets a socket and a receive buffer of its own, so a
// host can reconnect as often as PLK restarts. The close handling of a connection
// finishes its socket work before it emits, and once a newer connection has come
// up, what an older one still emits is dropped.
class ZORPLKChatWorker : public QObject
{
    Q_OBJECT
public:
    // Takes each line received, in order, as it comes out of its packet, with the
    // packet's size in bytes. A plain call rather than a signal: the line is handed
    // over, not copied, and a line costs no signal emission.
    using LineReceiver = std::function<void(QString &&line, int packetBytes)>;

    ZORPLKChatWorker();
    ~ZORPLKChatWorker() override;

    // How long start() blocks for a connection, in ms.
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    int connectTimeout() const { return m_connectTimeoutMs; }
    void setLineReceiver(LineReceiver receiver) { m_lineReceiver = std::move(receiver); }
    // Where the link's large buffers, and those of the lines it delivered, are freed.
    ZORReleaseQueue &releaseQueue() { return m_releases; }
    // The reports of input dropped from the link, the receiver's included: the end of
    // a link tells what is still held back.
    zor4log::DropLog &drops() { return m_drops; }

Q_SIGNALS:
    void stopApp();
    void connectChanged(bool connected);

public Q_SLOTS:
    void start(unsigned short port);
    void stop();
    // True when the line's packet was handed to the connected socket.
    bool sendMessage(const QString &strMsg);

private:
    struct Link;
    class Busy;
    Q_DISABLE_COPY(ZORPLKChatWorker)

    std::shared_ptr<Link> openLink();
    void readLink(const std::shared_ptr<Link> &link);
    void closeLink(const std::shared_ptr<Link> &link);
    void detachLink(Link &link);
    bool superseded(const Link &link) const;

    std::shared_ptr<Link> m_link; // the newest connection, if any
    quint16 m_port = 0;
    int m_connectTimeoutMs = 30000;
    quint64 m_generations = 0; // connections opened so far
    quint64 m_connectedGeneration = 0; // the newest one that reported connectChanged(true)
    int m_depth = 0; // calls of the worker on the stack
    int m_reporting = 0; // close reports being emitted
    std::vector<QTcpSocket *> m_retired; // closed sockets, destroyed when nothing runs them
    LineReceiver m_lineReceiver;
    ZORReleaseQueue m_releases;
    zor4log::DropLog m_drops;
    bool m_quitHooked = false; // the application's quit flushes the drop reports
};

#endif
