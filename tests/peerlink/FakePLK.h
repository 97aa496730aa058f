// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef FAKEPLK_H
#define FAKEPLK_H

#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"
#include "IPLKMessageAcceptor.h"
#include "IPLKMessageParam.h"
#include "ZORFactoryCenter.h"
#include "ZORToPLKMessage.h"
#include "../TestPorts.h"
#include "../UnknownSocketOwner.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

// The companion's end of the link for tests: a server on 127.0.0.1, port 0, that
// records the exact bytes and the decoded lines the host writes, and writes raw bytes.
class FakePLK : public QObject
{
public:
    // Port 0: any free port.
    explicit FakePLK(quint16 port = 0)
    {
        captureUnknownSocketOwnerWarning();
        // newConnection is emitted from the event loop, so connecting to it after listen() misses
        // no connection.
        server.listen(QHostAddress::LocalHost, port);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained; peer
            // ends up as the newest.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                peer = socket;
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    const QByteArray bytes = socket->readAll();
                    // The record, the codec and the lines are shared by all connections: a
                    // reconnect adds to them, and only a new FakePLK starts empty.
                    received += bytes;
                    codec.append(bytes);
                    while (const auto line = codec.takeLine())
                        lines << *line;
                });
            }
        });
    }

    quint16 port() const { return server.serverPort(); }
    bool waitForPeer(int ms = 5000)
    {
        // Runs the event loop while it waits, which the accepting lambda needs in order to set
        // peer.
        return QTest::qWaitFor([this] { return !peer.isNull(); }, ms);
    }
    bool waitForLines(int count, int ms = 5000)
    {
        // Counts every line since construction, not new ones: after one line, waitForLines(1)
        // returns at once and the next line needs waitForLines(2).
        return QTest::qWaitFor([this, count] { return lines.size() >= count; }, ms);
    }
    void send(const QByteArray &bytes)
    {
        // Needs a connected peer, so call waitForPeer() first. The flush starts the write without
        // waiting for the event loop.
        peer->write(bytes);
        peer->flush();
    }
    void sendLine(const QString &line) { send(ZORPLKPacketCodec::encode(line)); }
    void sendLine(int category, bool flag, quint64 id, const QString &payload)
    {
        sendLine(ZORPLKMessageLine::compose(category, flag, id, payload));
    }
    void closePeer()
    {
        if (peer)
            peer->close();
    }
    // Needs at least one line, and a last one that parses: wait with waitForLines() before the
    // call.
    ZORPLKMessageLine lastLine() const { return *ZORPLKMessageLine::parse(lines.last()); }

    QTcpServer server;
    // The server owns its sockets; QPointer turns null when this one is deleted.
    QPointer<QTcpSocket> peer;
    int connections = 0;
    ZORPLKPacketCodec codec;
    QByteArray received;
    QStringList lines;
};

// A message of any category and payload.
class TestMessage : public ZORToPLKMessage
{
public:
    TestMessage(int category, const QString &payload, quint64 id = 0)
    {
        // The cast lets a test send any number, whether or not the enum names it.
        m_category = EnMessageFromZOR4Category(category);
        setPayload(payload);
        m_messageId = id;
    }
};

inline std::shared_ptr<ZORToPLKMessage> testMessage(
    int category, const QString &payload, quint64 id = 0)
{
    return std::make_shared<TestMessage>(category, payload, id);
}

// An acceptor that hands what it receives to a function.
class CallbackAcceptor : public IPLKMessageAcceptor
{
public:
    using Callback = std::function<void(const QString &payload, quint64 id)>;
    explicit CallbackAcceptor(Callback callback)
        : m_callback(std::move(callback))
    {
    }
    // Runs the callback on the caller's stack, so one that waits holds up the caller until it
    // returns.
    void Accept(const QString &payload, quint64 id) override { m_callback(payload, id); }

private:
    Callback m_callback;
};

class CallbackCreator : public IZORFactoryCreator<IPLKMessageAcceptor, IPLKMessageParam>
{
public:
    explicit CallbackCreator(CallbackAcceptor::Callback callback)
        : m_callback(std::move(callback))
    {
    }
    std::shared_ptr<IPLKMessageAcceptor> Create(IPLKMessageParam *) override
    {
        // Each acceptor gets its own copy of the callback, but what that captured by reference
        // must outlive the creator and its acceptors.
        return std::make_shared<CallbackAcceptor>(m_callback);
    }

private:
    CallbackAcceptor::Callback m_callback;
};

// What one Accept() delivered, held by value so that it can be compared after the acceptor is
// gone.
struct Received
{
    QString payload;
    quint64 id;
};

#endif
