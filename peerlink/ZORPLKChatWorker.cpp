// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORPLKChatWorker_p.h"

#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"
#include "ZORSocketControl_p.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>

#include <deque>
#include <optional>

namespace {

// The most the socket buffers ahead of the decoder. Unbounded, one read takes all that
// the kernel has queued (tens of MiB on loopback during a burst), and while a receiver
// of a line runs a nested event loop (a wait inside Accept) the socket would go on
// reading with nothing decoding. Bounded, the rest waits in the kernel and TCP's flow
// control holds the peer back.
constexpr qint64 ReadBufferBytes = 1 << 20;
// The most decoded per read from the socket. The decoder's buffer, reused from read to
// read, stays below the size past which it gives memory back.
constexpr qint64 ReadChunkBytes = 256 << 10;
// A packet larger than this is handed to the socket in slices of this size, one more
// whenever the socket holds less than that: the socket copies what it is given, and a
// packet of tens of MiB copied whole would cost its size once more in fresh memory, and
// be pushed to the kernel inside the send. A slice reuses the socket's buffer.
constexpr int SendSliceBytes = 256 << 10;

[[maybe_unused]] zor4log::DropLog::Reason dropReason(ZORPLKPacketCodec::Drop drop)
{
    switch (drop) {
    case ZORPLKPacketCodec::Drop::StrayBytes:
        break;
    case ZORPLKPacketCodec::Drop::BadHeader:
        return zor4log::DropLog::BadHeader;
    case ZORPLKPacketCodec::Drop::BadTrailer:
        return zor4log::DropLog::BadTrailer;
    }
    return zor4log::DropLog::StrayBytes;
}

ZORPLKChatClient::ConnectFailure failureOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ZORPLKChatClient::ConnectFailure::Refused;
    case QAbstractSocket::SocketTimeoutError:
        return ZORPLKChatClient::ConnectFailure::TimedOut;
    default:
        return ZORPLKChatClient::ConnectFailure::SocketError;
    }
}

} // namespace

// One connection: its socket and its receive buffer.
struct ZORPLKChatWorker::Link
{
    QPointer<QTcpSocket> socket;
    ZORPLKPacketCodec codec;
    quint64 connectionId = 0;
    bool connected = false; // reported linkUp()
    bool closed = false; // the close handling ran, or the link was detached
    bool reading = false; // readLink() is on the stack, draining the codec
    const char *endReason = nullptr; // set when the host or the peer check ends the link
    std::optional<ZORPLKChatClient::ConnectFailure> failure; // set when the host ends the attempt
    QElapsedTimer clock; // since the attempt began
    bool starting = false; // inside connectToHost() of connectToPLK()
    bool endedWhileStarting = false; // the socket failed in there: reported from the event loop
    int closeRuns = 0; // how often the socket reported its end during the close handling
    // Packets not yet handed to the socket whole, in order; of the first, the bytes
    // from `outgoingAt` on.
    std::deque<QByteArray> outgoing;
    qint64 outgoingAt = 0;
};

// Marks the worker's code as on the stack. On the way in from outside, closed sockets
// are destroyed: none of them can be running then, since a socket runs only inside
// the worker's calls into it or while its signals call the worker.
class ZORPLKChatWorker::Busy
{
public:
    explicit Busy(ZORPLKChatWorker &worker)
        : m_worker(worker)
    {
        if (m_worker.m_depth++ == 0) {
            const std::vector<QTcpSocket *> retired = std::move(m_worker.m_retired);
            m_worker.m_retired.clear();
            for (QTcpSocket *socket : retired)
                delete socket;
        }
    }
    ~Busy() { --m_worker.m_depth; }

private:
    ZORPLKChatWorker &m_worker;
};

ZORPLKChatWorker::ZORPLKChatWorker(zor4log::DropLog &drops, ZORReleaseQueue &releases)
    : m_drops(drops)
    , m_releases(releases)
    , m_peerCheck(ZORSocketOwnerLookup::forThisSystem())
{
    m_attemptTimer.setSingleShot(true);
    connect(&m_attemptTimer, &QTimer::timeout, this, [this] {
        const Busy busy(*this);
        if (const std::shared_ptr<Link> link = m_link; link && !link->connected && !link->closed)
            endAttempt(link, ZORPLKChatClient::ConnectFailure::TimedOut,
                "no connection within the connect timeout");
    });
}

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
    link->connectionId = ++m_lastConnectionId;
    m_drops.reset(); // each connection's first drop of a kind is told at once
    if (!m_quitHooked && QCoreApplication::instance()) {
        // What is held back is told while the host's message handler is still there,
        // and the report timer stops while the application's timers still run.
        m_quitHooked = true;
        QCoreApplication *const app = QCoreApplication::instance();
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_drops.flush(); });
        connect(app, &QObject::destroyed, this, [this] {
            m_drops.flush();
            m_quitHooked = false; // a later application is hooked in turn
        });
    }
    auto *socket = new QTcpSocket(this);
    socket->setReadBufferSize(ReadBufferBytes);
    link->codec.setDeferRelease(true);
    // A long line's payload is decoded into a string of its own, handed on as it is,
    // and searched for a separator as it arrives rather than all at once at its end.
    link->codec.setHeadFinder(&ZORPLKMessageLine::headSize, ZORPLKMessageLine::separator());
    link->socket = socket;
#ifndef ZOR4_NO_LOGGING
    link->codec.setDropHandler(
        [this](int bytes, ZORPLKPacketCodec::Drop drop) { m_drops.note(dropReason(drop), bytes); });
#endif
    const std::weak_ptr<Link> weak = link;
    // direct: each line is dispatched before the socket's read notification returns
    connect(
        socket, &QIODevice::readyRead, this,
        [this, weak] {
            const Busy busy(*this);
            if (const auto l = weak.lock())
                readLink(l);
        },
        Qt::DirectConnection);
    const auto onEnd = [this, weak] {
        const Busy busy(*this);
        if (const auto l = weak.lock())
            closeLink(l);
    };
    connect(
        socket, &QAbstractSocket::connected, this,
        [this, weak] {
            const Busy busy(*this);
            if (const auto l = weak.lock())
                onConnected(l);
        },
        Qt::DirectConnection);
    connect(
        socket, &QIODevice::bytesWritten, this,
        [this, weak] {
            if (const auto l = weak.lock(); l && !l->outgoing.empty())
                feedSocket(*l);
        },
        Qt::DirectConnection);
    connect(socket, &QAbstractSocket::disconnected, this, onEnd, Qt::DirectConnection);
    connect(socket, &QAbstractSocket::errorOccurred, this, onEnd);
    m_link = link;
    return link;
}

void ZORPLKChatWorker::start(quint16 port)
{
    const Busy busy(*this);
    const std::shared_ptr<Link> link = beginAttempt(port, true);
    if (!link || link->closed || link->connected)
        return;
    // The one blocking wait of the link: the host asked for a connected link on return.
    // The socket reports the connection from inside the wait (onConnected), or a refusal
    // (closeLink); an attempt that connectToPLK() began waits only for what is left of
    // its time.
    const int left = int(qMax<qint64>(m_connectTimeoutMs - link->clock.elapsed(), 1));
    if (!link->socket->waitForConnected(left) && !link->closed)
        endAttempt(link, ZORPLKChatClient::ConnectFailure::TimedOut,
            "no connection within the connect timeout");
}

void ZORPLKChatWorker::connectToPLK(quint16 port)
{
    const Busy busy(*this);
    beginAttempt(port, false);
}

std::shared_ptr<ZORPLKChatWorker::Link> ZORPLKChatWorker::beginAttempt(
    quint16 port, bool blocking)
{
    Q_ASSERT(port != 0 && port != 65535); // the client ignores those
    if (port != m_port) {
        // Aborting a connected socket runs its close handling right here; an attempt
        // still connecting is ended by hand.
        if (m_link && m_link->socket) {
            ZOR4_INFO(
                zor4Link, "switching from port %u to port %u", unsigned(m_port), unsigned(port));
            const std::shared_ptr<Link> old = m_link;
            old->endReason = "the host switched ports";
            old->failure = ZORPLKChatClient::ConnectFailure::PortChanged;
            old->socket->abort();
            if (!old->closed)
                closeLink(old);
        }
        m_port = port;
    }
    if (m_link && !m_link->closed && m_link->socket) {
        if (blocking && m_link->endedWhileStarting) {
            closeLink(m_link); // the attempt failed already: reported inside start()
            return {};
        }
        if (m_link->connected || !blocking) {
            ZOR4_DEBUG(
                zor4Link, "start on port %u: already connected or connecting", unsigned(port));
            return {};
        }
        return m_link; // a blocking start waits for the attempt that runs
    }

    const std::shared_ptr<Link> link = openLink();
    ZOR4_INFO(zor4Link, "%s to 127.0.0.1:%u (connection %llu)",
        link->connectionId > 1 ? "reconnecting" : "connecting", unsigned(m_port),
        static_cast<unsigned long long>(link->connectionId));
    ZORSocketControl::failRefusedConnectsAtOnce(*link->socket);
    link->clock.start();
    if (!blocking)
        m_attemptTimer.start(m_connectTimeoutMs);
    // A failure that the socket reports from inside connectToHost() is reported from
    // the event loop: a caller that tries again from the report must not recurse.
    link->starting = !blocking;
    link->socket->connectToHost(
        QHostAddress(QHostAddress::LocalHost), m_port, QIODevice::ReadWrite);
    link->starting = false;
    if (link->endedWhileStarting) {
        const std::weak_ptr<Link> weak = link;
        QMetaObject::invokeMethod(
            this,
            [this, weak] {
                const Busy busy(*this);
                if (const auto l = weak.lock())
                    closeLink(l);
            },
            Qt::QueuedConnection);
    }
    return link;
}

void ZORPLKChatWorker::onConnected(const std::shared_ptr<Link> &link)
{
    if (link->closed || link->connected)
        return;
    if (link == m_link)
        m_attemptTimer.stop();
    if (!admitPeer(link))
        return;
    link->socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    ZOR4_INFO(zor4Link, "connected to 127.0.0.1:%u (connection %llu)", unsigned(m_port),
        static_cast<unsigned long long>(link->connectionId));
    link->connected = true;
    m_newestUpConnectionId = link->connectionId;
    emit linkUp(link->connectionId);
}

void ZORPLKChatWorker::endAttempt(
    const std::shared_ptr<Link> &link, ZORPLKChatClient::ConnectFailure why, const char *reason)
{
    if (!link->endReason)
        link->endReason = reason;
    if (!link->failure)
        link->failure = why;
    if (link->socket)
        link->socket->abort(); // a connected socket runs its close handling here
    if (!link->closed)
        closeLink(link);
}

void ZORPLKChatWorker::stop()
{
    if (!m_link)
        return;
    const Busy busy(*this);
    const std::shared_ptr<Link> link = m_link;
    if (link->closed)
        return;
    endAttempt(link, ZORPLKChatClient::ConnectFailure::Stopped, "stopped by the host");
}

bool ZORPLKChatWorker::attemptRunning() const
{
    return m_link && !m_link->connected && !m_link->closed;
}

bool ZORPLKChatWorker::canWrite() const
{
    return m_link && !m_link->closed && m_link->socket
        && m_link->socket->state() == QAbstractSocket::ConnectedState;
}

bool ZORPLKChatWorker::write(QByteArray packet, int start)
{
    if (!canWrite())
        return false;
    const Busy busy(*this);
    Link &link = *m_link;
    const int size = packet.size() - start;
    if (link.outgoing.empty() && size <= SendSliceBytes) {
        // A failing write runs the close handling, which retires the socket: it stays
        // alive until the worker is left, so the flush is still safe.
        QTcpSocket *socket = link.socket;
        const bool written = socket->write(packet.constData() + start, size) == size;
        socket->flush();
        return written;
    }
    // Behind the packets already waiting, in order; the socket's report of the bytes
    // written brings the next slice.
    if (link.outgoing.empty())
        link.outgoingAt = start;
    else if (start > 0)
        packet.remove(0, start); // a packet waits behind another: small ones only move
    link.outgoing.push_back(std::move(packet));
    feedSocket(link);
    return true;
}

void ZORPLKChatWorker::feedSocket(Link &link)
{
    QTcpSocket *const socket = link.socket;
    while (socket && !link.closed && !link.outgoing.empty()
        && socket->bytesToWrite() < SendSliceBytes) {
        const QByteArray &front = link.outgoing.front();
        const qint64 slice = qMin<qint64>(SendSliceBytes, front.size() - link.outgoingAt);
        if (socket->write(front.constData() + link.outgoingAt, slice) != slice)
            return; // the socket has failed: its close handling drops the rest
        link.outgoingAt += slice;
        if (link.outgoingAt == front.size()) {
            // Unmapping tens of MiB takes milliseconds: given back on later turns.
            m_releases.discard(std::move(link.outgoing.front()));
            link.outgoing.pop_front();
            link.outgoingAt = 0;
        }
    }
}

void ZORPLKChatWorker::readLink(const std::shared_ptr<Link> &link)
{
    link->reading = true;
    while (!link->closed && link->socket && link->socket->bytesAvailable() > 0) {
        // Read straight into the decoder's buffer, in bounded pieces.
        const qint64 wanted = qMin(link->socket->bytesAvailable(), ReadChunkBytes);
        char *space = link->codec.appendSpace(int(wanted));
        const qint64 got = link->socket->read(space, wanted);
        link->codec.commitAppend(int(got));
        if (got <= 0)
            break;
        // Lines already received are delivered even if a receiver ends the link, but
        // not once a newer connection is up: they would be answered on the wrong one.
        // The socket is not touched again once the link has ended.
        while (!superseded(*link)) {
            QString head;
            std::optional<QString> line = link->codec.takeLine(&head);
            if (!line)
                break;
            if (m_lineReceiver)
                m_lineReceiver(std::move(head), std::move(*line), link->connectionId,
                    link->codec.lastPacketSize());
        }
        if (superseded(*link))
            break;
    }
    link->reading = false;
    if (!link->closed && link->codec.hasSpareToRelease()) {
        // A large packet's buffer goes back on a later turn of the event loop, not in
        // the one that delivered the packet.
        const std::weak_ptr<Link> weak = link;
        // The queue is the client's and may outlive the worker: the step holds only it.
        m_releases.push([&releases = m_releases, weak] {
            if (const auto l = weak.lock())
                releases.discard(l->codec.takeSpare());
        });
    }
    if (superseded(*link) && link->codec.bufferedBytes() > 0)
        m_drops.note(zor4log::DropLog::OldLink, link->codec.bufferedBytes());
    if (link->closed)
        link->codec.clear();
}

void ZORPLKChatWorker::closeLink(const std::shared_ptr<Link> &link)
{
    if (link->starting) {
        link->endedWhileStarting = true;
        return;
    }
    ++link->closeRuns;
    if (link->closed)
        return;
    if (link->closeRuns > 1)
        return; // reported again by the abort below: counted, emitted after the socket work

    if (ZOR4_LOG_ENABLED(zor4Link(), Info)) {
        const QString reason = link->endReason ? QString::fromLatin1(link->endReason)
            : link->socket                     ? link->socket->errorString()
                                               : QStringLiteral("the socket is gone");
        if (link->connected)
            ZOR4_INFO(zor4Link).noquote()
                << "connection" << link->connectionId << "closed:" << reason;
        else
            ZOR4_INFO(zor4Link).noquote()
                << "cannot connect to 127.0.0.1:" + QString::number(m_port) + ":" << reason;
        m_drops.flush();
    }
    const ZORPLKChatClient::ConnectFailure failure = link->failure ? *link->failure
        : link->socket ? failureOf(link->socket->error())
                       : ZORPLKChatClient::ConnectFailure::SocketError;
    if (link == m_link)
        m_attemptTimer.stop();
    // The socket work of this connection is done before anything is emitted, so a
    // receiver that reconnects finds the worker settled.
    if (link->socket)
        link->socket->abort(); // may report the end once more, re-entering above
    detachLink(*link);

    // A connection attempt that a receiver of this report makes, and that fails, is
    // not reported in turn: a receiver that reconnects while PLK is down would
    // otherwise recurse without end.
    if (!link->connected && m_reporting > 0)
        return;
    ++m_reporting;
    if (!link->connected)
        emit connectFailed(failure);
    const int runs = link->closeRuns;
    for (int i = 0; i < runs && !superseded(*link); ++i)
        emit linkEnded();
    --m_reporting;
}

void ZORPLKChatWorker::detachLink(Link &link)
{
    link.closed = true;
    // What the socket has not taken goes with the connection, given back on later turns.
    for (QByteArray &packet : link.outgoing)
        m_releases.discard(std::move(packet));
    link.outgoing.clear();
    if (!link.reading)
        link.codec.clear();
    if (QTcpSocket *socket = link.socket) {
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        socket->close();
        // Not deleted here, where it may be emitting the signal that brought us here,
        // nor with deleteLater(), which a nested event loop of a receiver may run
        // while the socket is still on the stack: see Busy.
        link.socket.clear();
        m_retired.push_back(socket);
    }
}

bool ZORPLKChatWorker::admitPeer(const std::shared_ptr<Link> &link)
{
    // Before anything is reported or sent: a refused peer never hears a line.
    const QTcpSocket &socket = *link->socket;
    bool localIsIPv4 = false, peerIsIPv4 = false;
    const ZORSocketEndpoints endpoints { socket.localAddress().toIPv4Address(&localIsIPv4),
        socket.localPort(), socket.peerAddress().toIPv4Address(&peerIsIPv4), socket.peerPort() };
    const ZORSocketOwnerCheck::Verdict verdict =
        m_peerCheck.judge(localIsIPv4 && peerIsIPv4 ? std::optional(endpoints) : std::nullopt);
    using Failure = ZORPLKChatClient::ConnectFailure;
    Failure failure = Failure::PeerClosedDuringCheck;
    switch (verdict.outcome) {
    case ZORSocketOwnerCheck::Outcome::Accepted:
    case ZORSocketOwnerCheck::Outcome::AcceptedUnknownOwner:
        return true;
    case ZORSocketOwnerCheck::Outcome::RefusedSelfConnection:
        failure = Failure::MetItself;
        break;
    case ZORSocketOwnerCheck::Outcome::RefusedOtherUser:
        failure = Failure::PeerOfAnotherUser;
        break;
    case ZORSocketOwnerCheck::Outcome::RefusedUnknownOwner:
        failure = Failure::PeerOwnerUnknown;
        break;
    case ZORSocketOwnerCheck::Outcome::RefusedPeerGone:
        break;
    }
    // As a refused connect: connectFailed(failure), then one linkEnded().
    endAttempt(link, failure, verdict.reason);
    return false;
}

bool ZORPLKChatWorker::superseded(const Link &link) const
{
    return m_newestUpConnectionId > link.connectionId;
}
