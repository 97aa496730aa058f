#include "ZORPLKChatClient.h"

#include "PLKMessageAcceptor.h"
#include "ZORLogging.h"
#include "ZORPLKChatWorker.h"
#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"
#include "ZOROwningThread.h"
#include "ZORToPLKMessage.h"

#include <QCoreApplication>
#include <QHash>

#include <atomic>

namespace {

// The payload as Qt text, code unit for code unit. QString::fromStdWString() reads
// a leading U+FEFF as a byte order mark and drops it, on both widths of wchar_t.
QString payloadText(const std::wstring &value)
{
    if (sizeof(wchar_t) == sizeof(char16_t))
        return QString(reinterpret_cast<const QChar *>(value.data()), int(value.size()));
    QString text;
    text.reserve(int(value.size()));
    for (const wchar_t c : value) {
        const char32_t code = char32_t(c);
        if (QChar::requiresSurrogates(code)) {
            text.append(QChar(QChar::highSurrogate(code)));
            text.append(QChar(QChar::lowSurrogate(code)));
        } else {
            text.append(QChar(code <= 0xffff ? ushort(code) : ushort(QChar::ReplacementCharacter)));
        }
    }
    return text;
}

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
    quint64 lastRequestId = 0; // the first id issued is 1
    std::atomic<bool> connected { false }; // written on the owning thread, read anywhere
    std::unique_ptr<ZORPLKChatWorker> worker;
    const QLoggingCategory &linkLog = zor4Link(); // looked up once, not per line
};

// What a send needs of its message, read on the sender's thread.
struct ZORPLKChatClient::Outbound
{
    int category;
    quint64 presetId;
    QString payload;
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

ZORPLKChatClient::ZORPLKChatClient() : d(new ZORPLKChatClientPrivate)
{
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
    connect(
        worker, &ZORPLKChatWorker::stopApp, this,
        [this] {
            d->connected = false;
            endPendingWaits();
            emit stopApp();
        },
        Qt::DirectConnection);
    connect(worker, &ZORPLKChatWorker::connectChanged, this, &ZORPLKChatClient::onConnectChanged,
            Qt::DirectConnection);
    worker->setLineReceiver(
        [this](QString &&line, int packetBytes) { receiveLine(std::move(line), packetBytes); });
    existingClient.store(this, std::memory_order_release);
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
        emit startConnect(port);
}

void ZORPLKChatClient::setConnectTimeout(int ms) { d->worker->setConnectTimeout(qMax(ms, 1)); }

int ZORPLKChatClient::connectTimeout() const { return d->worker->connectTimeout(); }

void ZORPLKChatClient::stop()
{
    if (ZOROwningThread::check(this, "ZORPLKChatClient::stop"))
        emit stopConnect();
}

bool ZORPLKChatClient::isConnect() const { return d->connected.load(std::memory_order_acquire); }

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
    Outbound outbound { message->MessageCategory(), message->MessageId(),
        payloadText(message->MessageValue()) };
    if (Q_LIKELY(ZOROwningThread::isOwning(this)))
        return sendOnOwningThread(outbound, std::move(acceptor));
    // The id is taken over there: this thread cannot know it.
    if (auto *waiting = dynamic_cast<PLKMessageAcceptor *>(acceptor.get()))
        waiting->handedOver(); // a wait on it meanwhile waits for the send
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
    if (auto *waiting = dynamic_cast<PLKMessageAcceptor *>(outbound->acceptor.get()))
        waiting->arrived();
    sendOnOwningThread(outbound->outbound, std::move(outbound->acceptor));
    return true;
}

quint64 ZORPLKChatClient::sendOnOwningThread(
    const Outbound &outbound, std::shared_ptr<IPLKMessageAcceptor> acceptor)
{
    const bool answersPLK = outbound.presetId != 0;
    const quint64 id = answersPLK ? outbound.presetId : ++d->lastRequestId;
    const QString line =
        ZORPLKMessageLine::compose(outbound.category, answersPLK, id, outbound.payload);
    // Registered before the line goes out, so no answer can come before its acceptor.
    const bool awaitsAnswer = !answersPLK && acceptor;
    auto *waiting = dynamic_cast<PLKMessageAcceptor *>(acceptor.get());
    if (waiting)
        waiting->requestSent(answersPLK ? 0 : id);
    if (awaitsAnswer)
        d->pending.insert(id, std::move(acceptor));
    else if (waiting)
        waiting->requestLost(PLKMessageAcceptor::Outcome::NotSent); // an answer is not answered
    if (d->worker->sendMessage(line))
        return id;
    // Nothing went out, so no answer will come: a wait on it ends at once. The acceptor
    // stays registered, as every acceptor does until its answer comes or the link ends.
    if (waiting)
        waiting->requestLost(PLKMessageAcceptor::Outcome::NotSent);
    return 0;
}

void ZORPLKChatClient::endPendingWaits()
{
    // A new connection is a new PLK, which never answers the old ids. Taken out first:
    // an acceptor's destructor may send and register further acceptors.
    const auto lost = std::move(d->pending);
    d->pending.clear();
    for (const std::shared_ptr<IPLKMessageAcceptor> &acceptor : lost) {
        if (auto *waiting = dynamic_cast<PLKMessageAcceptor *>(acceptor.get()))
            waiting->requestLost(PLKMessageAcceptor::Outcome::LinkEnded);
    }
}

void ZORPLKChatClient::onConnectChanged(bool bIsConnect)
{
    d->connected.store(bIsConnect, std::memory_order_release);
}

void ZORPLKChatClient::onDataReady(const pk::PkSocketSendText &stru)
{
    receiveLine(QString(stru.text()), packetBytesOf(stru.text()));
}

void ZORPLKChatClient::receiveLine(QString &&text, int packetBytes)
{
    // parse() takes the characters only from a line that it accepts.
    std::optional<ZORPLKMessageLine> line = ZORPLKMessageLine::parse(std::move(text));
    if (Q_UNLIKELY(!line)) {
        if (Q_UNLIKELY(ZOR4_LOG_ENABLED(d->linkLog, Info)))
            d->worker->drops().note(
                zor4log::DropLog::MalformedLine, packetBytes, malformedFields(text));
        return;
    }
    handleMessage(*line, packetBytes);
    // A large line is freed on a later turn of the event loop than the one that
    // parsed and delivered it (unless an acceptor kept a copy).
    if (line->payload.size() >= LargePayloadChars)
        d->worker->releaseQueue().push(
            [payload = std::move(line->payload)]() mutable { payload = QString(); });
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
