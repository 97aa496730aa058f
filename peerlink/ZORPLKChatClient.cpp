#include "ZORPLKChatClient.h"

#include "ZORLogging.h"
#include "ZORPLKChatWorker.h"
#include "ZORPLKMessageLine.h"
#include "ZORToPLKMessage.h"

#include <QHash>

namespace {

constexpr int LargePayloadChars = 1 << 20;

// Out of the line's path, which only tests whether debug is on.
[[maybe_unused]] Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void logLineIn(const ZORPLKMessageLine &line)
{
    ZOR4_DEBUG(zor4Link).nospace().noquote()
        << "in: category " << line.category << " flag " << int(line.flag) << " id " << line.id
        << " payload " << zor4log::payloadPreview(line.payload);
}

} // namespace

class ZORPLKChatClientPrivate
{
public:
    ZORPLKChatClient::FactoryCenter factoryCenter;
    QHash<quint64, std::shared_ptr<IPLKMessageAcceptor>> pending; // by request id
    quint64 lastRequestId = 0; // the first id issued is 1
    bool connected = false;
    std::unique_ptr<ZORPLKChatWorker> worker;
    zor4log::DropLog drops;
    const QLoggingCategory &linkLog = zor4Link(); // looked up once, not per line
};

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
    connect(worker, &ZORPLKChatWorker::stopApp, this, &ZORPLKChatClient::stopApp,
            Qt::DirectConnection);
    connect(worker, &ZORPLKChatWorker::connectChanged, this, &ZORPLKChatClient::onConnectChanged,
            Qt::DirectConnection);
    worker->setLineReceiver([this](QString &&line) { receiveLine(std::move(line)); });
}

ZORPLKChatClient::~ZORPLKChatClient()
{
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
    emit startConnect(port);
}

void ZORPLKChatClient::stop()
{
    emit stopConnect();
}

bool ZORPLKChatClient::isConnect() const
{
    return d->connected;
}

ZORPLKChatClient::FactoryCenter &ZORPLKChatClient::factoryCenter()
{
    return d->factoryCenter;
}

void ZORPLKChatClient::sendMessageToPLK(const std::shared_ptr<ZORToPLKMessage> &message,
                                        std::shared_ptr<IPLKMessageAcceptor> acceptor)
{
    if (!message)
        return;
    const quint64 presetId = message->MessageId();
    const bool answersPLK = presetId != 0;
    const quint64 id = answersPLK ? presetId : ++d->lastRequestId;
    const QString line = ZORPLKMessageLine::compose(
            message->MessageCategory(), answersPLK,
            id, QString::fromStdWString(message->MessageValue()));
    // Registered before the line goes out, so no answer can come before its acceptor.
    if (!answersPLK && acceptor)
        d->pending.insert(id, std::move(acceptor));
    emit sendMessage(line);
}

void ZORPLKChatClient::onConnectChanged(bool bIsConnect)
{
    d->connected = bIsConnect;
}

void ZORPLKChatClient::onDataReady(const pk::PkSocketSendText &stru)
{
    receiveLine(QString(stru.text()));
}

void ZORPLKChatClient::receiveLine(QString &&text)
{
    const int size = text.size();
    std::optional<ZORPLKMessageLine> line = ZORPLKMessageLine::parse(std::move(text));
    if (Q_UNLIKELY(!line)) {
        d->drops.note(zor4log::DropLog::MalformedLine, 2 * qint64(size));
        return;
    }
    if (Q_UNLIKELY(ZOR4_LOG_ENABLED(d->linkLog, Debug)))
        logLineIn(*line);
    handleMessage(EnMessageFromPLKCategory(line->category), line->flag, line->id, line->payload);
    // A large line is freed on a later turn of the event loop than the one that
    // parsed and delivered it (unless an acceptor kept a copy).
    if (line->payload.size() >= LargePayloadChars)
        d->worker->releaseQueue().push(
            [payload = std::move(line->payload)]() mutable { payload = QString(); });
}

void ZORPLKChatClient::handleMessage(EnMessageFromPLKCategory category, bool flag, quint64 id,
                                     const QString &payload)
{
    if (!flag) {
        // Taken out first: Accept() may send and register further acceptors.
        const auto it = d->pending.find(id);
        if (it != d->pending.end()) {
            const std::shared_ptr<IPLKMessageAcceptor> acceptor = std::move(it.value());
            d->pending.erase(it);
            acceptor->Accept(payload, id);
            return;
        }
    }
    if (const std::shared_ptr<IPLKMessageAcceptor> handler = d->factoryCenter.Create(category))
        handler->Accept(payload, flag ? id : 0);
    else
        d->drops.note(zor4log::DropLog::NoHandler, 2 * qint64(payload.size()));
}
