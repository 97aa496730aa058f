// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORPLKChatClient.h"
#include "ZORPLKChatClient_p.h"

#include "ZOROwningThread.h"

#include <QCoreApplication>

static_assert(int(ZORPLKChatClient::PeerCheck::Off) == int(ZORSocketOwnerCheck::Mode::Off)
    && int(ZORPLKChatClient::PeerCheck::RefuseOtherUser) == int(ZORSocketOwnerCheck::Mode::RefuseOtherUser)
    && int(ZORPLKChatClient::PeerCheck::RequireSameUser) == int(ZORSocketOwnerCheck::Mode::RequireSameUser));

namespace {

std::atomic<const ZORPLKChatClient *> existingClient { nullptr };

} // namespace

ZORPLKChatClientPrivate::ZORPLKChatClientPrivate(ZORPLKChatClient &client)
    : q(client)
    , worker(std::make_unique<ZORPLKChatWorker>(drops, releases))
    , reconnector(
          [this] { return connected.load(std::memory_order_relaxed) || worker->attemptRunning(); },
          [this](quint16 port) { worker->connectToPLK(port); })
{
}

const QObject *ZOROwningThread::acceptorOwner()
{
    if (const ZORPLKChatClient *client = existingClient.load(std::memory_order_acquire))
        return client;
    return QCoreApplication::instance();
}

ZORPLKChatClient &ZORPLKChatClient::GetInstance()
{
    static ZORPLKChatClient instance;
    return instance;
}

ZORPLKChatClient::ZORPLKChatClient()
    : d(new ZORPLKChatClientPrivate(*this))
{
    qRegisterMetaType<ZORPLKChatClient::ConnectFailure>();
    ZORPLKChatWorker *const worker = d->worker.get();
    // direct: the flag falls before the host hears of the end, and inside the call or
    // event-loop turn that ended the link: a receiver that reconnects reads isConnect()
    // to learn whether its start() succeeded.
    connect(worker, &ZORPLKChatWorker::linkEnded, this, [this] { d->onLinkEnded(); },
        Qt::DirectConnection);
    connect(worker, &ZORPLKChatWorker::linkUp, this,
        [this](quint64 connectionId) { d->onLinkUp(connectionId); }, Qt::DirectConnection);
    connect(worker, &ZORPLKChatWorker::connectFailed, this, &ZORPLKChatClient::connectFailed,
        Qt::DirectConnection);
    worker->setLineReceiver(
        [this](QString &&head, QString &&line, quint64 connectionId, int packetBytes) {
            d->receiveLine(std::move(head), std::move(line), connectionId, packetBytes);
        });
    connect(&d->reconnector, &ZORPLKReconnector::scheduled, this,
        &ZORPLKChatClient::reconnectScheduled, Qt::DirectConnection);
    connect(&d->reconnector, &ZORPLKReconnector::gaveUp, this,
        &ZORPLKChatClient::reconnectGaveUp, Qt::DirectConnection);
    existingClient.store(this, std::memory_order_release);
}

void ZORPLKChatClientPrivate::onLinkUp(quint64 id)
{
    connected.store(true, std::memory_order_release);
    connectionId.store(id, std::memory_order_release);
    reconnector.linkUp();
    emit q.connectChanged(true);
}

void ZORPLKChatClientPrivate::onLinkEnded()
{
    const bool wasUp = connected.exchange(false);
    connectionId.store(0, std::memory_order_release);
    requests.endAll();
    if (wasUp)
        emit q.connectChanged(false);
    emit q.stopApp();
    reconnector.linkEnded();
}

ZORPLKChatClient::~ZORPLKChatClient()
{
    existingClient.store(nullptr, std::memory_order_release);
    // Taken out of their maps before they go: a creator's or an acceptor's destructor
    // may call back into the client, and the worker is still there for a send.
    {
        FactoryCenter creators;
        std::swap(creators, d->factoryCenter);
    }
    d->requests.clear();
    d->worker.reset();
    d->requests.clear(); // whatever those destructors registered
}

void ZORPLKChatClient::start(unsigned short port)
{
    if (ZOROwningThread::check(this, "ZORPLKChatClient::start"))
        d->beginHostAttempt(port, true);
}

void ZORPLKChatClient::connectToPLK(unsigned short port)
{
    if (ZOROwningThread::check(this, "ZORPLKChatClient::connectToPLK"))
        d->beginHostAttempt(port, false);
}

void ZORPLKChatClientPrivate::beginHostAttempt(quint16 port, bool blocking)
{
    // The one check of the port on its way in: the worker takes it as valid.
    if (port == 0 || port == 65535)
        return;
    reconnector.hostStarts(port);
    {
        const ZORPLKReconnector::HostCall call(reconnector);
        if (blocking)
            worker->start(port);
        else
            worker->connectToPLK(port);
    }
    reconnector.scheduleIfDown();
}

void ZORPLKChatClient::setConnectTimeout(int ms) { d->worker->setConnectTimeout(qMax(ms, 1)); }

int ZORPLKChatClient::connectTimeout() const { return d->worker->connectTimeout(); }

void ZORPLKChatClient::stop()
{
    if (!ZOROwningThread::check(this, "ZORPLKChatClient::stop"))
        return;
    d->reconnector.hostStops();
    const ZORPLKReconnector::HostCall call(d->reconnector);
    d->worker->stop();
}

void ZORPLKChatClient::setPeerCheck(PeerCheck check)
{
    if (ZOROwningThread::check(this, "ZORPLKChatClient::setPeerCheck"))
        d->worker->peerCheck().setMode(ZORSocketOwnerCheck::Mode(check));
}

ZORPLKChatClient::PeerCheck ZORPLKChatClient::peerCheck() const
{
    return PeerCheck(d->worker->peerCheck().mode());
}

bool ZORPLKChatClient::isConnect() const { return d->connected.load(std::memory_order_acquire); }

void ZORPLKChatClient::setReconnectPolicy(const ReconnectPolicy &policy)
{
    if (ZOROwningThread::check(this, "ZORPLKChatClient::setReconnectPolicy"))
        d->reconnector.setPolicy(policy);
}

ZORPLKChatClient::ReconnectPolicy ZORPLKChatClient::reconnectPolicy() const
{
    return d->reconnector.policy();
}

quint64 ZORPLKChatClient::connectionId() const
{
    return d->connectionId.load(std::memory_order_acquire);
}

quint64 ZORPLKChatClient::lineConnectionId() const
{
    return ZOROwningThread::isOwning(this) ? d->lineConnectionId : 0;
}

ZORPLKChatClient::FactoryCenter &ZORPLKChatClient::factoryCenter()
{
    if (ZOROwningThread::check(this, "ZORPLKChatClient::factoryCenter"))
        return d->factoryCenter;
    // One per thread, so that two refused callers do not race on it either.
    thread_local FactoryCenter refused;
    refused.Clear();
    return refused;
}

quint64 ZORPLKChatClient::sendMessageToPLK(
    const std::shared_ptr<ZORToPLKMessage> &message, std::shared_ptr<IPLKMessageAcceptor> acceptor)
{
    if (!message)
        return 0;
    return d->send(ZORPLKOutbound::of(*message), std::move(acceptor));
}

quint64 ZORPLKChatClient::sendMessageOnConnection(quint64 connectionId,
    const std::shared_ptr<ZORToPLKMessage> &message, std::shared_ptr<IPLKMessageAcceptor> acceptor)
{
    if (!message)
        return 0;
    return d->send(ZORPLKOutbound::on(connectionId, *message), std::move(acceptor));
}

quint64 ZORPLKChatClientPrivate::send(
    ZORPLKOutbound &&outbound, std::shared_ptr<IPLKMessageAcceptor> acceptor)
{
    if (Q_LIKELY(ZOROwningThread::isOwning(&q)))
        return sendOnOwningThread(outbound, std::move(acceptor));
    // The id is taken over there: this thread cannot know it.
    if (acceptor)
        acceptor->RequestInTransit(false); // a wait on it meanwhile waits for the send
    auto *const event = new ZORPLKOutboundEvent(std::move(outbound), std::move(acceptor));
    ZOROwningThread::handOver(&q); // the event is complete
    QCoreApplication::postEvent(&q, event, Qt::NormalEventPriority);
    return 0;
}

bool ZORPLKChatClient::event(QEvent *e)
{
    ZOROwningThread::takeOver(this); // the event may come from another thread
    auto *const outbound = dynamic_cast<ZORPLKOutboundEvent *>(e);
    if (!outbound)
        return QObject::event(e);
    if (outbound->acceptor)
        outbound->acceptor->RequestInTransit(true);
    d->sendOnOwningThread(outbound->outbound, std::move(outbound->acceptor));
    return true;
}

quint64 ZORPLKChatClientPrivate::sendOnOwningThread(
    const ZORPLKOutbound &outbound, std::shared_ptr<IPLKMessageAcceptor> acceptor)
{
    ZORPLKRequestTable::Request request = requests.open(outbound.presetId, std::move(acceptor));
    const quint64 id = request.id;
    if (outbound.bound
        && (outbound.connectionId == 0
            || outbound.connectionId != connectionId.load(std::memory_order_acquire))) {
        ZOR4_WARNING(zor4Link,
            "a line for connection %llu (category %d, id %llu) dropped: that connection has "
            "ended",
            static_cast<unsigned long long>(outbound.connectionId), outbound.category,
            static_cast<unsigned long long>(id));
        requests.refuse(request);
        return 0;
    }
    // Held until the send is over: RequestLost() below is told to this acceptor only.
    const std::shared_ptr<IPLKMessageAcceptor> waiting = request.acceptor;
    requests.await(std::move(request));
    if (writeLine(outbound, id))
        return id;
    // Nothing went out, so no answer will come: the acceptor hears it at once.
    requests.notSent(id, waiting.get());
    return 0;
}

bool ZORPLKChatClientPrivate::writeLine(const ZORPLKOutbound &outbound, quint64 id)
{
    if (!worker->canWrite()) {
        ZOR4_DEBUG(zor4Link, "not connected: a line of %lld chars not sent",
            outbound.lineChars(id));
        return false;
    }
    QByteArray packet;
    const int start = outbound.finish(id, &packet);
    return start >= 0 && worker->write(std::move(packet), start);
}

void ZORPLKChatClientPrivate::receiveLine(
    QString &&head, QString &&line, quint64 fromConnectionId, int packetBytes)
{
    const quint64 outer = lineConnectionId; // an Accept() may run a nested event loop
    lineConnectionId = fromConnectionId;
    router.route(std::move(head), std::move(line), packetBytes);
    lineConnectionId = outer;
}
