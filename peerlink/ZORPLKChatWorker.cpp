#include "ZORPLKChatWorker.h"

#include "ZORPLKPacketCodec.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>

namespace {

constexpr int ConnectTimeoutMs = 30000;
// The most the socket buffers ahead of the decoder. Unbounded, one read takes all that
// the kernel has queued (tens of MiB on loopback during a burst), and while a receiver
// of a line runs a nested event loop (a wait inside Accept) the socket would go on
// reading with nothing decoding. Bounded, the rest waits in the kernel and TCP's flow
// control holds the peer back.
constexpr qint64 ReadBufferBytes = 1 << 20;

} // namespace

// One connection: its socket and its receive buffer.
struct ZORPLKChatWorker::Link
{
    QPointer<QTcpSocket> socket;
    ZORPLKPacketCodec codec;
    quint64 generation = 0;
    bool closed = false; // the close handling ran, or the link was detached
    bool reading = false; // readLink() is on the stack, draining the codec
    int closeRuns = 0; // how often the socket reported its end during the close handling
};

ZORPLKChatWorker::ZORPLKChatWorker() = default;

ZORPLKChatWorker::~ZORPLKChatWorker()
{
    // Teardown emits nothing: it may run during static destruction, when nobody
    // is left to hear it. The sockets go with the worker as its children.
    blockSignals(true);
    for (QTcpSocket *socket : findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly))
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
    if (m_link)
        m_link->closed = true;
}

std::shared_ptr<ZORPLKChatWorker::Link> ZORPLKChatWorker::openLink()
{
    if (m_link) {
        detachLink(*m_link);
        m_link.reset();
    }
    auto link = std::make_shared<Link>();
    link->generation = ++m_generations;
    auto *socket = new QTcpSocket(this);
    socket->setReadBufferSize(ReadBufferBytes);
    link->socket = socket;
    const std::weak_ptr<Link> weak = link;
    // direct: each line is dispatched before the socket's read notification returns
    connect(
            socket, &QIODevice::readyRead, this,
            [this, weak] {
                if (const auto l = weak.lock())
                    readLink(l);
            },
            Qt::DirectConnection);
    const auto onEnd = [this, weak] {
        if (const auto l = weak.lock())
            closeLink(l);
    };
    connect(socket, &QAbstractSocket::disconnected, this, onEnd, Qt::DirectConnection);
    connect(socket, &QAbstractSocket::errorOccurred, this, onEnd);
    m_link = link;
    return link;
}

void ZORPLKChatWorker::start(unsigned short port)
{
    if (port == 0 || port == 65535)
        return;
    if (port != m_port) {
        // Aborting a connected socket runs its close handling right here.
        if (m_link && m_link->socket)
            m_link->socket->abort();
        m_port = port;
    }
    if (m_link && !m_link->closed && m_link->socket) {
        const auto state = m_link->socket->state();
        if (state == QAbstractSocket::HostLookupState
            || state == QAbstractSocket::ConnectingState
            || state == QAbstractSocket::ConnectedState)
            return;
    }

    const std::shared_ptr<Link> link = openLink();
    QTcpSocket *socket = link->socket;
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), m_port, QIODevice::ReadWrite);
    // The one blocking wait of the link: the host asked for a connected link on return.
    const bool connected = socket->waitForConnected(ConnectTimeoutMs);
    if (link->closed)
        return; // refused: the close handling has reported it already
    if (!connected) {
        closeLink(link); // timed out without an error from the socket
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_connectedGeneration = link->generation;
    emit connectChanged(true);
}

void ZORPLKChatWorker::stop()
{
    if (!m_link)
        return;
    const std::shared_ptr<Link> link = m_link;
    if (link->socket)
        link->socket->abort(); // a connected socket runs its close handling here
    detachLink(*link);
}

void ZORPLKChatWorker::sendMessage(const QString &strMsg)
{
    if (!m_link || m_link->closed || !m_link->socket
        || m_link->socket->state() != QAbstractSocket::ConnectedState)
        return;
    // A line too long for the length field would get a wrong header, and the peer
    // would resynchronise inside its body: it is dropped instead.
    const QByteArray packet = ZORPLKPacketCodec::encode(strMsg);
    if (packet.isEmpty())
        return;
    m_link->socket->write(packet);
    m_link->socket->flush();
}

void ZORPLKChatWorker::readLink(const std::shared_ptr<Link> &link)
{
    link->reading = true;
    while (!link->closed && link->socket && link->socket->bytesAvailable() > 0) {
        link->codec.append(link->socket->readAll());
        // Lines already received are delivered even if a receiver ends the link;
        // the socket is not touched again once it has.
        while (const std::optional<QString> line = link->codec.takeLine())
            emit dataReady(pk::PkSocketSendText(*line));
    }
    link->reading = false;
    if (link->closed)
        link->codec.clear();
}

void ZORPLKChatWorker::closeLink(const std::shared_ptr<Link> &link)
{
    ++link->closeRuns;
    if (link->closed)
        return;
    if (link->closeRuns > 1)
        return; // reported again by the abort below: counted, emitted after the socket work

    // The socket work of this connection is done before anything is emitted, so a
    // receiver that reconnects finds the worker settled.
    if (link->socket)
        link->socket->abort(); // may report the end once more, re-entering above
    detachLink(*link);

    const int runs = link->closeRuns;
    for (int i = 0; i < runs; ++i) {
        if (superseded(*link))
            return;
        emit stopApp();
        if (superseded(*link))
            return;
        emit connectChanged(false);
    }
}

void ZORPLKChatWorker::detachLink(Link &link)
{
    link.closed = true;
    if (!link.reading)
        link.codec.clear();
    if (QTcpSocket *socket = link.socket) {
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        socket->close();
        // Never deleted here: it may be emitting the signal that brought us here.
        socket->deleteLater();
    }
}

bool ZORPLKChatWorker::superseded(const Link &link) const
{
    return m_connectedGeneration > link.generation;
}
