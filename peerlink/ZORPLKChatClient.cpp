#include "ZORPLKChatClient.h"

#include "PLKMessageAcceptor.h"
#include "ZORPLKChatWorker.h"
#include "ZORPLKMessageLine.h"
#include "ZORToPLKMessage.h"

#include <QHash>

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

} // namespace

class ZORPLKChatClientPrivate
{
public:
    ZORPLKChatClient::FactoryCenter factoryCenter;
    QHash<quint64, std::shared_ptr<IPLKMessageAcceptor>> pending; // by request id
    quint64 lastRequestId = 0; // the first id issued is 1
    bool connected = false;
    std::unique_ptr<ZORPLKChatWorker> worker;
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
    connect(worker, &ZORPLKChatWorker::dataReady, this, &ZORPLKChatClient::onDataReady,
            Qt::DirectConnection);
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

void ZORPLKChatClient::setConnectTimeout(int ms) { d->worker->setConnectTimeout(qMax(ms, 1)); }

int ZORPLKChatClient::connectTimeout() const { return d->worker->connectTimeout(); }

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

quint64 ZORPLKChatClient::sendMessageToPLK(
    const std::shared_ptr<ZORToPLKMessage> &message, std::shared_ptr<IPLKMessageAcceptor> acceptor)
{
    if (!message)
        return 0;
    const quint64 presetId = message->MessageId();
    const bool answersPLK = presetId != 0;
    const quint64 id = answersPLK ? presetId : ++d->lastRequestId;
    const QString line = ZORPLKMessageLine::compose(
        message->MessageCategory(), answersPLK, id, payloadText(message->MessageValue()));
    // Registered before the line goes out, so no answer can come before its acceptor.
    const bool awaitsAnswer = !answersPLK && acceptor;
    auto *waiting = awaitsAnswer ? dynamic_cast<PLKMessageAcceptor *>(acceptor.get()) : nullptr;
    if (waiting)
        waiting->requestSent();
    if (awaitsAnswer)
        d->pending.insert(id, acceptor);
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
    d->connected = bIsConnect;
}

void ZORPLKChatClient::onDataReady(pk::PkSocketSendText stru)
{
    if (const std::optional<ZORPLKMessageLine> line = ZORPLKMessageLine::parse(stru.text()))
        handleMessage(EnMessageFromPLKCategory(line->category), line->flag, line->id,
                      line->payload);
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
}
