// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "proxy/Proxy.h"

#include "faults/FaultStream.h"
#include "proxy/Recorder.h"
#include "faults/SocketReset.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace plkpeer {

Proxy::Proxy(Printer &printer, quint16 plkPort, QObject *parent)
    : QObject(parent)
    , m_printer(printer)
    , m_plkPort(plkPort)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &Proxy::onNewConnection);
    m_host.sends = Direction::HostToPlk;
    m_plk.sends = Direction::PlkToHost;
    for (Side *side : { &m_host, &m_plk }) {
        // The recorder needs each packet's own bytes, as --hexdump does.
        side->codec.setKeepPackets(true);
        const Direction direction = side->sends;
        side->codec.setDropHandler([this, direction](int bytes, ZORPLKPacketCodec::Drop reason) {
            m_printer.dropped(bytes, reason, direction);
            if (m_recorder)
                m_recorder->dropped(direction, bytes, reason);
        });
    }
}

Proxy::~Proxy()
{
    for (Side *side : { &m_host, &m_plk })
        if (side->socket)
            QObject::disconnect(side->socket, nullptr, this, nullptr);
}

bool Proxy::listen(quint16 port, QString *error)
{
    if (m_server->listen(QHostAddress::LocalHost, port))
        return true;
    *error = m_server->errorString();
    return false;
}

quint16 Proxy::port() const { return m_server->serverPort(); }

void Proxy::setFaults(const QVector<Fault> &faults, quint64 seed)
{
    for (Side *side : { &m_host, &m_plk }) {
        delete side->faults;
        side->faults = nullptr;
        auto *stream = new FaultStream(side->sends, m_printer, this);
        stream->setFaults(faults);
        stream->setSeed(seed);
        if (stream->isEmpty()) {
            delete stream;
            continue;
        }
        side->faults = stream;
        Side &from = *side;
        Side &to = other(from);
        stream->setWriter([&to](const QByteArray &bytes) {
            if (to.socket && to.socket->state() == QAbstractSocket::ConnectedState)
                to.socket->write(bytes);
        });
        stream->setLinkEnder([this, &to](bool reset) { endByFault(to, reset); });
        connect(stream, &FaultStream::drained, this, [this, &from, &to] {
            if (from.ended)
                closeWhenDrained(from, to);
        });
    }
}

qint64 Proxy::waiting(const Side &from, const Side &to) const
{
    return to.socket->bytesToWrite() + (from.faults ? from.faults->heldBytes() : 0);
}

bool Proxy::connected(const Side &side) const
{
    return side.socket && side.socket->state() == QAbstractSocket::ConnectedState;
}

QString Proxy::name(const Side &side)
{
    return side.sends == Direction::HostToPlk ? QStringLiteral("the host") : QStringLiteral("PLK");
}

void Proxy::onNewConnection()
{
    while (QTcpSocket *incoming = m_server->nextPendingConnection()) {
        const QString peer = QStringLiteral("%1:%2")
                                 .arg(incoming->peerAddress().toString())
                                 .arg(incoming->peerPort());
        if (m_host.socket) {
            // One conversation at a time, as PLK serves one host.
            m_printer.refused(peer);
            incoming->abort();
            incoming->deleteLater();
            continue;
        }
        for (Side *side : { &m_host, &m_plk }) {
            side->codec.clear();
            side->ended = side->paused = false;
            side->undelivered = 0;
            if (side->faults)
                side->faults->begin(m_connections + 1);
        }
        ++m_connections;
        m_plkReached = m_hostClosedFirst = m_finishing = false;

        m_host.socket = incoming;
        // Not read until PLK is connected, and then no further ahead than this.
        incoming->setReadBufferSize(ReadBufferBytes);
        // Bytes leave as they came, not merged by Nagle's algorithm.
        incoming->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(incoming, &QIODevice::readyRead, this, [this] { pump(m_host, m_plk); });
        connect(incoming, &QIODevice::bytesWritten, this, [this] { pump(m_plk, m_host); });
        connect(incoming, &QAbstractSocket::disconnected, this, [this] { onEnded(m_host); });
        connect(incoming, &QAbstractSocket::errorOccurred, this, [this] {
            if (m_host.socket && m_host.socket->state() == QAbstractSocket::UnconnectedState)
                onEnded(m_host);
        });
        m_printer.connected(peer);
        if (m_recorder)
            m_recorder->hostConnected(peer);

        auto *plk = new QTcpSocket(this);
        m_plk.socket = plk;
        plk->setReadBufferSize(ReadBufferBytes);
        connect(plk, &QAbstractSocket::connected, this, &Proxy::onPlkConnected);
        connect(plk, &QAbstractSocket::errorOccurred, this, &Proxy::onPlkError);
        connect(plk, &QIODevice::readyRead, this, [this] { pump(m_plk, m_host); });
        connect(plk, &QIODevice::bytesWritten, this, [this] { pump(m_host, m_plk); });
        connect(plk, &QAbstractSocket::disconnected, this, [this] { onEnded(m_plk); });
        plk->connectToHost(QHostAddress::LocalHost, m_plkPort);
    }
}

void Proxy::onPlkConnected()
{
    m_plkReached = true;
    m_plk.socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_printer.note(QStringLiteral("connected to PLK on 127.0.0.1:%1").arg(m_plkPort));
    // The host may have spoken already, or even gone.
    pump(m_host, m_plk);
    if (m_host.ended)
        closeWhenDrained(m_host, m_plk);
}

void Proxy::onPlkError()
{
    if (!m_plk.socket)
        return;
    if (m_plkReached) {
        if (m_plk.socket->state() == QAbstractSocket::UnconnectedState)
            onEnded(m_plk); // a reset may come without disconnected()
        return;
    }
    // Nothing to forward to: the host must not wait for a PLK that is not there.
    const QString reason = m_plk.socket->errorString();
    m_printer.note(QStringLiteral("PLK is not listening on 127.0.0.1:%1 (%2): closed the host's "
                                  "connection")
                       .arg(m_plkPort)
                       .arg(reason));
    if (m_recorder)
        m_recorder->plkUnavailable(m_plkPort, reason);
    m_plk.ended = true;
    m_host.ended = true;
    if (m_host.socket) {
        QObject::disconnect(m_host.socket, nullptr, this, nullptr);
        m_host.socket->abort();
    }
    finishSession();
}

void Proxy::onEnded(Side &side)
{
    if (side.ended || m_finishing)
        return;
    side.ended = true;
    Side &other = &side == &m_host ? m_plk : m_host;
    if (!other.ended && &side == &m_host)
        m_hostClosedFirst = true;
    pump(side, other); // its last bytes may have come with its goodbye
    closeWhenDrained(side, other);
}

void Proxy::pump(Side &from, Side &to)
{
    if (!from.socket || m_finishing)
        return;
    if (to.ended && !connected(to)) {
        // The other side is gone: what still comes cannot be delivered.
        const QByteArray lost = from.socket->readAll();
        from.undelivered += lost.size();
        return;
    }
    if (!connected(to))
        return; // PLK is still being connected to
    while (from.socket->bytesAvailable() > 0) {
        if (waiting(from, to) >= (from.paused ? LowWaterBytes : HighWaterBytes)) {
            if (!from.paused) {
                from.paused = true;
                m_printer.note(QStringLiteral("stopped reading %1: %2 bytes wait to be written "
                                              "to %3")
                                   .arg(name(from))
                                   .arg(waiting(from, to))
                                   .arg(name(to)));
            }
            return;
        }
        if (from.paused) {
            from.paused = false;
            m_printer.note(QStringLiteral("reading %1 again").arg(name(from)));
        }
        const QByteArray bytes = from.socket->read(ChunkBytes);
        if (from.faults) {
            observe(from, bytes); // the lines as sent, then what the faults did to them
            from.faults->push(bytes);
        } else {
            to.socket->write(bytes);
            observe(from, bytes);
        }
        if (m_finishing || !from.socket || !to.socket)
            return;
    }
    if (from.ended)
        closeWhenDrained(from, to);
}

void Proxy::observe(Side &from, const QByteArray &bytes)
{
    if (m_recorder)
        m_recorder->bytes(from.sends, bytes);
    from.codec.append(bytes);
    FaultStream *answers = other(from).faults; // may hold back answers to these lines
    while (const auto line = from.codec.takeLine()) {
        m_printer.line(from.sends, *line, from.codec.lastPacket());
        if (answers) {
            const auto parsed = from.sends == Direction::HostToPlk
                ? ZORPLKMessageLine::parseFromHost(*line)
                : ZORPLKMessageLine::parse(*line);
            if (parsed)
                answers->receiverLine(*parsed);
        }
        if (m_recorder)
            m_recorder->line(from.sends, *line, from.codec.lastPacket());
    }
}

// Once everything a closed side sent has been handed on, the other side is closed
// too; its socket still writes out what it holds before it disconnects.
void Proxy::closeWhenDrained(Side &from, Side &to)
{
    if (m_finishing || !from.ended
        || (from.socket && from.socket->bytesAvailable() > 0 && connected(to)))
        return;
    if (from.faults && !from.faults->linkEnded() && connected(to)) {
        if (!from.faults->finishing()) {
            from.faults->finish(); // its unfinished bytes, and whatever the faults hold
            return; // drained() comes back here
        }
        if (from.faults->heldBytes() > 0)
            return;
    }
    if (to.ended || !to.socket || to.socket->state() == QAbstractSocket::UnconnectedState) {
        finishSession();
        return;
    }
    // Connecting: what the host sent goes to PLK once it is reached. Closing: its
    // disconnected() finishes the session.
    if (to.socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_printer.note(&from == &m_host
            ? QStringLiteral("the host closed the connection; closing PLK's")
            : QStringLiteral("PLK closed the connection; closing the host's"));
    to.socket->disconnectFromHost();
    if (to.socket && to.socket->state() == QAbstractSocket::UnconnectedState)
        onEnded(to);
}

void Proxy::finishSession()
{
    if (m_finishing)
        return;
    m_finishing = true;
    for (Side *side : { &m_host, &m_plk })
        if (side->socket)
            side->undelivered += side->socket->bytesAvailable();
    const int hostLeft = m_host.codec.bufferedBytes();
    const int plkLeft = m_plk.codec.bufferedBytes();
    if (m_plkReached) {
        for (const Side *side : { &m_host, &m_plk })
            if (side->undelivered > 0)
                m_printer.note(QStringLiteral("%1 bytes from %2 not delivered: the other side "
                                              "had gone")
                                   .arg(side->undelivered)
                                   .arg(name(*side)));
        if (plkLeft > 0)
            m_printer.note(
                QStringLiteral("plk -> host  %1 bytes left that never made a packet").arg(plkLeft));
    }
    m_printer.disconnected(hostLeft);
    if (m_recorder && m_plkReached)
        m_recorder->sessionEnded(m_hostClosedFirst);
    for (Side *side : { &m_host, &m_plk }) {
        if (side->faults)
            side->faults->stop();
        if (!side->socket)
            continue;
        QObject::disconnect(side->socket, nullptr, this, nullptr);
        side->socket->abort();
        side->socket->deleteLater();
        side->socket = nullptr;
    }
    emit sessionEnded();
}

// A fault ends the link: the side that receives the faulty direction sees the close or
// the reset, the other an orderly close.
void Proxy::endByFault(Side &to, bool reset)
{
    Side &from = other(to);
    if (m_finishing || !to.socket)
        return;
    m_printer.note(QStringLiteral("%1 %2's connection; closing %3's")
                       .arg(reset ? QStringLiteral("reset") : QStringLiteral("closed"))
                       .arg(&to == &m_host ? QStringLiteral("the host") : QStringLiteral("PLK"))
                       .arg(&from == &m_host ? QStringLiteral("the host") : QStringLiteral("PLK")));
    if (&from == &m_host)
        m_hostClosedFirst = true;
    if (reset) {
        QObject::disconnect(to.socket, nullptr, this, nullptr);
        to.ended = true;
        resetConnection(*to.socket);
    } else {
        to.socket->disconnectFromHost();
    }
    // Its disconnected() ends the session.
    if (from.socket)
        from.socket->disconnectFromHost();
}

} // namespace plkpeer
