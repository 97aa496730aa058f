// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "Server.h"

#include "faults/FaultStream.h"
#include "Printer.h"
#include "faults/SocketReset.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace plkpeer {

Server::Server(Printer &printer, QObject *parent)
    : QObject(parent)
    , m_printer(printer)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &Server::onNewConnection);
    m_codec.setKeepPackets(printer.hexdump());
    m_codec.setDropHandler([this](int bytes, ZORPLKPacketCodec::Drop reason) {
        m_printer.dropped(bytes, reason);
        emit badHostBytes(
            QStringLiteral("%1 bytes dropped: %2").arg(bytes).arg(Printer::dropReason(reason)));
    });
}

Server::~Server()
{
    if (m_socket)
        QObject::disconnect(m_socket, nullptr, this, nullptr);
}

bool Server::listen(quint16 port, QString *error)
{
    if (m_server->listen(QHostAddress::LocalHost, port)) {
        m_port = m_server->serverPort();
        return true;
    }
    *error = m_server->errorString();
    return false;
}

quint16 Server::port() const { return m_port; }

void Server::setFaults(const QVector<Fault> &faults, quint64 seed)
{
    if (!m_faults) {
        m_faults = new FaultStream(Printer::Direction::PlkToHost, m_printer, this);
        m_faults->setWriter([this](const QByteArray &bytes) {
            if (isConnected())
                m_socket->write(bytes);
        });
        m_faults->setLinkEnder([this](bool reset) {
            if (reset)
                dropHost(true);
            else if (m_socket)
                m_socket->disconnectFromHost();
        });
        connect(m_faults, &FaultStream::drained, this, [this] {
            if (m_closeWhenDrained && m_socket)
                m_socket->disconnectFromHost();
        });
    }
    m_faults->setFaults(faults);
    m_faults->setSeed(seed);
}

void Server::stopListening()
{
    // First, so that a host that sees its link end cannot connect again at once.
    m_server->close(); // connections not yet accepted are refused too
    dropHost(false);
}

void Server::dropHost(bool reset)
{
    if (QTcpSocket *socket = m_socket) {
        // As when PLK dies: no goodbye, and what the host still sends is not read.
        m_socket = nullptr;
        QObject::disconnect(socket, nullptr, this, nullptr);
        if (reset)
            resetConnection(*socket);
        else
            socket->abort();
        socket->deleteLater();
        if (m_faults)
            m_faults->stop();
        m_printer.disconnected(m_codec.bufferedBytes());
        m_codec.clear();
        emit hostDisconnected();
    }
}

bool Server::listenAgain(QString *error)
{
    if (m_server->isListening())
        return true;
    return listen(m_port, error);
}

bool Server::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool Server::sendLine(const QString &line)
{
    const QByteArray packet = ZORPLKPacketCodec::encode(line);
    if (!isConnected())
        return false;
    m_printer.line(Printer::Direction::PlkToHost, line, packet);
    return write(packet);
}

bool Server::write(const QByteArray &bytes)
{
    if (!isConnected())
        return false;
    if (m_faults) { // even without faults now: what it holds goes out first
        m_faults->push(bytes);
        return true;
    }
    m_socket->write(bytes);
    m_socket->flush();
    return true;
}

void Server::closeHost()
{
    if (!m_socket)
        return;
    if (m_faults && !m_faults->linkEnded()) {
        m_closeWhenDrained = true;
        m_faults->finish(); // drained() closes
        return;
    }
    m_socket->disconnectFromHost(); // waits for unwritten bytes, then reports the end
}

void Server::onNewConnection()
{
    while (QTcpSocket *incoming = m_server->nextPendingConnection()) {
        const QString peer = QStringLiteral("%1:%2")
                                 .arg(incoming->peerAddress().toString())
                                 .arg(incoming->peerPort());
        if (m_socket) {
            // The link has one host; a second one would interleave two conversations.
            m_printer.refused(peer);
            incoming->abort();
            incoming->deleteLater();
            continue;
        }
        m_socket = incoming;
        ++m_connection;
        m_codec.clear();
        m_closeWhenDrained = false;
        if (m_faults)
            m_faults->begin(m_connection);
        // Split packets must leave as written, not merged by Nagle's algorithm.
        incoming->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(incoming, &QIODevice::readyRead, this, &Server::onReadyRead);
        connect(incoming, &QAbstractSocket::disconnected, this, &Server::onGone);
        connect(incoming, &QAbstractSocket::errorOccurred, this, [this] {
            if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
                onGone();
        });
        m_printer.connected(peer);
        emit hostConnected();
        if (incoming->bytesAvailable() > 0)
            onReadyRead();
    }
}

void Server::onReadyRead()
{
    if (!m_socket)
        return;
    m_codec.append(m_socket->readAll());
    while (const auto line = m_codec.takeLine()) {
        m_printer.line(Printer::Direction::HostToPlk, *line, m_codec.lastPacket());
        const auto parsed = ZORPLKMessageLine::parseFromHost(*line);
        if (!parsed) {
            emit badHostBytes(QStringLiteral("a line without four fields"));
            continue;
        }
        if (m_faults)
            m_faults->receiverLine(*parsed);
        // Only the host's own requests (flag "0") are answered; a flag "1" line is
        // already the host's answer to PLK.
        const auto answer = m_answers.constFind(parsed->category);
        if (!parsed->flag && answer != m_answers.constEnd()) {
            const QString reply =
                ZORPLKMessageLine::compose(parsed->category, false, parsed->id, *answer);
            const quint64 connection = m_connection;
            QTimer::singleShot(m_answerDelayMs, this, [this, reply, connection] {
                if (connection != m_connection || !sendLine(reply))
                    m_printer.note(QStringLiteral("answer not sent: that host is gone"));
            });
        }
        emit lineReceived(*parsed);
        if (!m_socket)
            return; // a receiver closed the link
    }
}

void Server::onGone()
{
    if (!m_socket)
        return;
    if (m_socket->bytesAvailable() > 0)
        onReadyRead(); // the host's last bytes may come with its goodbye
    if (!m_socket)
        return;
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->deleteLater();
    if (m_faults)
        m_faults->stop();
    // Whatever is still buffered never became a packet: an unfinished one, or stray bytes.
    m_printer.disconnected(m_codec.bufferedBytes());
    m_codec.clear();
    emit hostDisconnected();
}

} // namespace plkpeer
