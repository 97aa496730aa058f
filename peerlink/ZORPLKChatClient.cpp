#include "ZORPLKChatClient.h"

#include "ZORLogging.h"
#include "ZORPLKChatWorker_p.h"
#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"
#include "ZOROwningThread.h"
#include "ZORToPLKMessage_p.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QRandomGenerator>
#include <QTimer>

#include <cmath>

#include <atomic>

static_assert(int(ZORPLKChatClient::PeerCheck::Off) == int(ZORSocketOwnerCheck::Mode::Off)
    && int(ZORPLKChatClient::PeerCheck::RefuseOtherUser) == int(ZORSocketOwnerCheck::Mode::RefuseOtherUser)
    && int(ZORPLKChatClient::PeerCheck::RequireSameUser) == int(ZORSocketOwnerCheck::Mode::RequireSameUser));

namespace {

constexpr int LargePayloadChars = 1 << 20;

// Where a line from PLK went.
enum class Destination { WaitingAcceptor, Handler, NoHandler };

// Out of the line's path, which only tests whether debug is on.
[[maybe_unused]] Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void logLineIn(
    const ZORPLKMessageLine &line, Destination destination)
{
    QString where;
    switch (destination) {
    case Destination::WaitingAcceptor:
        where = QStringLiteral("to the acceptor awaiting id %1").arg(line.id);
        break;
    case Destination::Handler:
        where = QStringLiteral("to a new handler of category %1").arg(line.category);
        break;
    case Destination::NoHandler:
        where = QStringLiteral("dropped, no handler for category %1").arg(line.category);
        break;
    }
    ZOR4_DEBUG(zor4Link).nospace().noquote()
        << "in: category " << line.category << " flag " << int(line.flag) << " id " << line.id
        << " payload " << zor4log::payloadPreview(line.payload) << ": " << where;
}

// The category and id of a line that is not four fields, if it has them: those of the
// first three separators.
std::optional<zor4log::DropLog::LineFields> malformedFields(const QString &text)
{
    if (const std::optional<ZORPLKMessageLine> read = ZORPLKMessageLine::parseFromHost(text))
        return zor4log::DropLog::LineFields { read->category, read->id };
    return std::nullopt;
}

// The size of the packet that carries a line, for a line handed over without one.
int packetBytesOf(const QString &line)
{
    return ZORPLKPacketCodec::HeaderSize + 4 + 2 * int(line.size())
        + ZORPLKPacketCodec::TrailerSize;
}

} // namespace

class ZORPLKChatClientPrivate
{
public:
    ZORPLKChatClient::FactoryCenter factoryCenter;
    QHash<quint64, std::shared_ptr<IPLKMessageAcceptor>> pending; // by request id
    QSet<quint64> unsent; // pending ids whose line did not go out: told NotSent already
    quint64 lastRequestId = 0; // the first id issued is 1
    std::atomic<bool> connected { false }; // written on the owning thread, read anywhere
    std::unique_ptr<ZORPLKChatWorker> worker;
    const QLoggingCategory &linkLog = zor4Link(); // looked up once, not per line
    std::atomic<quint64> connection { 0 }; // the live link's number, read anywhere
    quint64 lineConnection = 0; // the connection of the line being dispatched

    // The reconnection.
    ZORPLKChatClient::ReconnectPolicy policy;
    QTimer reconnectTimer;
    quint16 port = 0; // of the host's latest start() or connectToPLK()
    bool stopped = true; // by stop(), or no start yet: no reconnection
    int attempts = 0; // of the current outage
    bool gaveUp = false;
    int hostCalls = 0; // start(), connectToPLK() or stop() on the stack

    int reconnectDelay(int attempt) const;
    void scheduleReconnect(ZORPLKChatClient &client);
};

int ZORPLKChatClientPrivate::reconnectDelay(int attempt) const
{
    const double factor = qMax(policy.factor, 1.0);
    const double maxDelay = qMax(policy.maxDelayMs, 0);
    double delay = qMax(policy.firstDelayMs, 0) * std::pow(factor, attempt - 1);
    delay = qMin(delay, maxDelay);
    const double jitter = qBound(0.0, policy.jitter, 1.0);
    if (jitter > 0)
        delay *= 1 + jitter * (2 * QRandomGenerator::global()->generateDouble() - 1);
    return int(qBound(0.0, delay, maxDelay));
}

// With the policy on, a link that is down with no attempt running gets its next
// attempt, whatever ended it but stop(). What comes while the next attempt is waiting
// or running (the second report of one ending, say) is no new outage.
void ZORPLKChatClientPrivate::scheduleReconnect(ZORPLKChatClient &client)
{
    if (!policy.enabled || stopped || port == 0 || reconnectTimer.isActive() || gaveUp)
        return;
    if (connected.load(std::memory_order_relaxed) || worker->attemptRunning())
        return;
    if (policy.maxAttempts > 0 && attempts >= policy.maxAttempts) {
        gaveUp = true;
        ZOR4_INFO(zor4Link, "no reconnection after %d attempts", attempts);
        emit client.reconnectGaveUp(attempts);
        return;
    }
    ++attempts;
    const int delay = reconnectDelay(attempts);
    reconnectTimer.start(delay);
    ZOR4_INFO(zor4Link, "reconnection attempt %d in %d ms", attempts, delay);
    emit client.reconnectScheduled(attempts, delay);
}

// What a send needs of its message, read on the sender's thread.
struct ZORPLKChatClient::Outbound
{
    int category;
    quint64 presetId;
    // The payload's part of the packet, encoded once on the sender's thread
    // (ZORPLKPacketCodec::encodePayload()); the send finishes it and hands it to the
    // socket, moved rather than copied, hence mutable.
    mutable QByteArray packet;
    bool bound = false; // to the connection below
    quint64 connection = 0;
};

// A send from another thread on its way to the owning thread, complete before it is
// posted. Recognised by its class.
class ZORPLKChatClient::OutboundEvent final : public QEvent
{
public:
    OutboundEvent(Outbound outbound, std::shared_ptr<IPLKMessageAcceptor> acceptor)
        : QEvent(QEvent::User)
        , outbound(std::move(outbound))
        , acceptor(std::move(acceptor))
    {
    }

    Outbound outbound;
    std::shared_ptr<IPLKMessageAcceptor> acceptor;
};

namespace {

std::atomic<const ZORPLKChatClient *> existingClient { nullptr };

} // namespace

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
    : d(new ZORPLKChatClientPrivate)
{
    qRegisterMetaType<ZORPLKChatClient::ConnectFailure>();
    d->worker.reset(new ZORPLKChatWorker);
    ZORPLKChatWorker *worker = d->worker.get();
    // direct: every call does its socket work before it returns, and every line is
    // dispatched from the worker's handling of the socket's read notification
    connect(this, &ZORPLKChatClient::startConnect, worker, &ZORPLKChatWorker::start,
        Qt::DirectConnection);
    connect(this, &ZORPLKChatClient::stopConnect, worker, &ZORPLKChatWorker::stop,
        Qt::DirectConnection);
    connect(this, &ZORPLKChatClient::sendMessage, worker, &ZORPLKChatWorker::sendMessage,
        Qt::DirectConnection);
    // The flag falls before the host hears of the end: a receiver that reconnects
    // reads isConnect() to learn whether its start() succeeded.
    connect(worker, &ZORPLKChatWorker::stopApp, this, &ZORPLKChatClient::onLinkEnded,
        Qt::DirectConnection);
    connect(worker, &ZORPLKChatWorker::connectChanged, this, &ZORPLKChatClient::onConnectChanged,
        Qt::DirectConnection);
    connect(
        worker, &ZORPLKChatWorker::connectChanged, this,
        [this](bool connected) {
            if (connected)
                onLinkUp();
        },
        Qt::DirectConnection);
    connect(worker, &ZORPLKChatWorker::connectFailed, this, &ZORPLKChatClient::connectFailed,
        Qt::DirectConnection);
    worker->setLineReceiver(
        [this](QString &&head, QString &&line, quint64 connection, int packetBytes) {
            receiveLine(std::move(head), std::move(line), connection, packetBytes);
        });
    d->reconnectTimer.setSingleShot(true);
    connect(&d->reconnectTimer, &QTimer::timeout, this, [this] {
        d->worker->connectToPLK(d->port);
        d->scheduleReconnect(*this); // should the attempt not even have begun
    });
    existingClient.store(this, std::memory_order_release);
}

void ZORPLKChatClient::onLinkUp()
{
    d->connection.store(d->worker->liveConnection(), std::memory_order_release);
    d->attempts = 0;
    d->gaveUp = false;
    d->reconnectTimer.stop();
    emit connectChanged(true);
}

void ZORPLKChatClient::onLinkEnded()
{
    const bool wasUp = d->connected.exchange(false);
    d->connection.store(0, std::memory_order_release);
    endPendingWaits();
    if (wasUp)
        emit connectChanged(false);
    emit stopApp();
    // The host's own calls decide once they are done: a start() that ends the old
    // link has its new attempt running by then.
    if (d->hostCalls == 0)
        d->scheduleReconnect(*this);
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
    {
        auto pending = std::move(d->pending);
        d->pending.clear();
    }
    d->worker.reset();
    d->pending.clear(); // whatever those destructors registered
}

void ZORPLKChatClient::start(unsigned short port)
{
    if (ZOROwningThread::check(this, "ZORPLKChatClient::start"))
        beginHostAttempt(port, true);
}

void ZORPLKChatClient::connectToPLK(unsigned short port)
{
    if (ZOROwningThread::check(this, "ZORPLKChatClient::connectToPLK"))
        beginHostAttempt(port, false);
}

void ZORPLKChatClient::beginHostAttempt(unsigned short port, bool blocking)
{
    if (port == 0 || port == 65535)
        return;
    d->stopped = false;
    d->port = port;
    if (d->gaveUp) {
        d->gaveUp = false;
        d->attempts = 0;
    }
    d->reconnectTimer.stop(); // this attempt replaces the one that was waiting
    ++d->hostCalls;
    if (blocking)
        emit startConnect(port);
    else
        d->worker->connectToPLK(port);
    --d->hostCalls;
    d->scheduleReconnect(*this);
}

void ZORPLKChatClient::setConnectTimeout(int ms) { d->worker->setConnectTimeout(qMax(ms, 1)); }

int ZORPLKChatClient::connectTimeout() const { return d->worker->connectTimeout(); }

void ZORPLKChatClient::stop()
{
    if (!ZOROwningThread::check(this, "ZORPLKChatClient::stop"))
        return;
    d->stopped = true;
    d->reconnectTimer.stop();
    d->attempts = 0;
    d->gaveUp = false;
    ++d->hostCalls;
    emit stopConnect();
    --d->hostCalls;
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
    if (!ZOROwningThread::check(this, "ZORPLKChatClient::setReconnectPolicy"))
        return;
    d->policy = policy;
    if (!policy.enabled) {
        d->reconnectTimer.stop();
        d->attempts = 0;
        d->gaveUp = false;
    }
}

ZORPLKChatClient::ReconnectPolicy ZORPLKChatClient::reconnectPolicy() const { return d->policy; }

quint64 ZORPLKChatClient::connectionId() const
{
    return d->connection.load(std::memory_order_acquire);
}

quint64 ZORPLKChatClient::lineConnectionId() const
{
    return ZOROwningThread::isOwning(this) ? d->lineConnection : 0;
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
    return send(Outbound { message->MessageCategory(), message->MessageId(),
                    ZORPLKPacketCodec::encodePayload(ZORToPLKMessageAccess::payload(*message)) },
        std::move(acceptor));
}

quint64 ZORPLKChatClient::sendMessageOnConnection(quint64 connection,
    const std::shared_ptr<ZORToPLKMessage> &message, std::shared_ptr<IPLKMessageAcceptor> acceptor)
{
    if (!message)
        return 0;
    return send(Outbound { message->MessageCategory(), message->MessageId(),
                    ZORPLKPacketCodec::encodePayload(ZORToPLKMessageAccess::payload(*message)),
                    true, connection },
        std::move(acceptor));
}

quint64 ZORPLKChatClient::send(Outbound &&outbound, std::shared_ptr<IPLKMessageAcceptor> acceptor)
{
    if (Q_LIKELY(ZOROwningThread::isOwning(this)))
        return sendOnOwningThread(outbound, std::move(acceptor));
    // The id is taken over there: this thread cannot know it.
    if (acceptor)
        acceptor->RequestInTransit(false); // a wait on it meanwhile waits for the send
    auto *const event = new OutboundEvent(std::move(outbound), std::move(acceptor));
    ZOROwningThread::handOver(this); // the event is complete
    QCoreApplication::postEvent(this, event, Qt::NormalEventPriority);
    return 0;
}

bool ZORPLKChatClient::event(QEvent *e)
{
    ZOROwningThread::takeOver(this); // the event may come from another thread
    auto *const outbound = dynamic_cast<OutboundEvent *>(e);
    if (!outbound)
        return QObject::event(e);
    if (outbound->acceptor)
        outbound->acceptor->RequestInTransit(true);
    sendOnOwningThread(outbound->outbound, std::move(outbound->acceptor));
    return true;
}

quint64 ZORPLKChatClient::sendOnOwningThread(
    const Outbound &outbound, std::shared_ptr<IPLKMessageAcceptor> acceptor)
{
    const bool answersPLK = outbound.presetId != 0;
    const quint64 id = answersPLK ? outbound.presetId : ++d->lastRequestId;
    // Told before anything else, so that it forgets its last request; an answer to
    // PLK gets no answer of its own.
    IPLKMessageAcceptor *waiting = acceptor.get();
    if (waiting)
        waiting->RequestSent(answersPLK ? 0 : id);
    if (answersPLK && waiting) {
        waiting->RequestLost(IPLKMessageAcceptor::LostReason::NotSent, 0);
        waiting = nullptr;
        acceptor.reset();
    }
    if (outbound.bound && (outbound.connection == 0 || outbound.connection != connectionId())) {
        ZOR4_WARNING(zor4Link,
            "a line for connection %llu (category %d, id %llu) dropped: that connection has "
            "ended",
            static_cast<unsigned long long>(outbound.connection), outbound.category,
            static_cast<unsigned long long>(id));
        if (waiting)
            waiting->RequestLost(IPLKMessageAcceptor::LostReason::NotSent, id);
        return 0;
    }
    // The line's fields go in front of the payload's bytes, in the same buffer; an
    // empty packet is a line too long for one.
    QByteArray packet = std::move(outbound.packet);
    qint64 lineChars = 0;
    const int start = ZORPLKPacketCodec::finishPacket(
        packet, ZORPLKMessageLine::head(outbound.category, answersPLK, id), &lineChars);
    if (start < 0)
        packet.clear();
    // Registered before the line goes out, so no answer can come before its acceptor.
    if (waiting)
        d->pending.insert(id, std::move(acceptor));
    if (d->worker->sendPacket(std::move(packet), qMax(start, 0), lineChars))
        return id;
    // Nothing went out, so no answer will come: the acceptor hears it at once, and not
    // again when the link ends. It stays registered, as every acceptor does until its
    // answer comes or the link ends. A write that failed has ended the link, and with
    // it told the acceptor already.
    if (waiting) {
        const auto it = d->pending.constFind(id);
        if (it != d->pending.cend() && it.value().get() == waiting) {
            d->unsent.insert(id);
            const std::shared_ptr<IPLKMessageAcceptor> told = it.value();
            told->RequestLost(IPLKMessageAcceptor::LostReason::NotSent, id);
        }
    }
    return 0;
}

void ZORPLKChatClient::endPendingWaits()
{
    // A new connection is a new PLK, which never answers the old ids. Taken out first:
    // an acceptor's destructor may send and register further acceptors.
    const auto lost = std::move(d->pending);
    d->pending.clear();
    const QSet<quint64> unsent = std::move(d->unsent);
    d->unsent.clear();
    for (auto it = lost.cbegin(); it != lost.cend(); ++it) {
        if (!unsent.contains(it.key()))
            it.value()->RequestLost(IPLKMessageAcceptor::LostReason::LinkEnded, it.key());
    }
}

void ZORPLKChatClient::onConnectChanged(bool bIsConnect)
{
    d->connected.store(bIsConnect, std::memory_order_release);
}

void ZORPLKChatClient::onDataReady(const pk::PkSocketSendText &stru)
{
    receiveLine(QString(), QString(stru.text()), d->worker->liveConnection(),
                packetBytesOf(stru.text()));
}

void ZORPLKChatClient::receiveLine(
    QString &&head, QString &&text, quint64 connection, int packetBytes)
{
    // parse() takes the characters only from a line that it accepts.
    std::optional<ZORPLKMessageLine> line =
        ZORPLKMessageLine::parse(std::move(head), std::move(text));
    if (Q_UNLIKELY(!line)) {
        if (Q_UNLIKELY(ZOR4_LOG_ENABLED(d->linkLog, Info)))
            d->worker->drops().note(
                zor4log::DropLog::MalformedLine, packetBytes, malformedFields(text));
        return;
    }
    const quint64 outer = d->lineConnection; // an Accept() may run a nested event loop
    d->lineConnection = connection;
    handleMessage(*line, packetBytes);
    d->lineConnection = outer;
    // A large line is freed on later turns of the event loop than the one that parsed
    // and delivered it, a piece at a time (unless an acceptor kept a copy).
    if (line->payload.size() >= LargePayloadChars)
        d->worker->releaseQueue().discard(std::move(line->payload));
}

void ZORPLKChatClient::handleMessage(const ZORPLKMessageLine &line, int packetBytes)
{
    const bool debug = Q_UNLIKELY(ZOR4_LOG_ENABLED(d->linkLog, Debug));
    if (!line.flag) {
        // Taken out first: Accept() may send and register further acceptors.
        const auto it = d->pending.find(line.id);
        if (it != d->pending.end()) {
            const std::shared_ptr<IPLKMessageAcceptor> acceptor = std::move(it.value());
            d->pending.erase(it);
            d->unsent.remove(line.id);
            if (debug)
                logLineIn(line, Destination::WaitingAcceptor);
            acceptor->Accept(line.payload, line.id);
            return;
        }
    }
    const auto category = EnMessageFromPLKCategory(line.category);
    if (const std::shared_ptr<IPLKMessageAcceptor> handler = d->factoryCenter.Create(category)) {
        if (debug)
            logLineIn(line, Destination::Handler);
        handler->Accept(line.payload, line.flag ? line.id : 0);
        return;
    }
    if (debug)
        logLineIn(line, Destination::NoHandler);
    d->worker->drops().note(zor4log::DropLog::NoHandler, packetBytes,
        zor4log::DropLog::LineFields { line.category, line.id });
}
