// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORPLKReply.h"

#include "IPLKMessageAcceptor.h"
#include "ZORLogging.h"
#include "ZOROwningThread.h"
#include "ZORPLKChatClient.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace {

// What the reply and its acceptor share. The acceptor lives on the client's thread and
// the reply on its own, so whichever decides the outcome first (an answer or the end of
// the link there, the timeout or abort() here) sets it under the lock, and the other
// side drops what comes after. std::mutex rather than QMutex: ThreadSanitizer sees into
// it.
struct ReplyState
{
    std::mutex mutex;
    ZORPLKReply *reply = nullptr; // null once the reply is destroyed
    bool ended = false; // the outcome below is decided
    ZORPLKReply::Outcome outcome = ZORPLKReply::Outcome::Pending;
    QString payload;
    quint64 answerId = 0;
    bool sent = false; // the client's thread has taken the request
    quint64 requestId = 0;
    quint64 connection = 0;
};

const char *endingText(const ReplyState &state)
{
    if (!state.reply)
        return "was deleted";
    switch (state.outcome) {
    case ZORPLKReply::Outcome::TimedOut:
        return "timed out";
    case ZORPLKReply::Outcome::Aborted:
        return "was aborted";
    default:
        return "had ended";
    }
}

} // namespace

class ZORPLKReplyPrivate
{
public:
    ZORPLKReplyPrivate(ZORPLKReply *q, int timeoutMs)
        : q(q)
        , timeoutMs(qMax(timeoutMs, 0))
        , timer(q) // a child, so that it moves with the reply to another thread
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, q, [this] { onTimeout(); });
    }

    // Sends the request with an acceptor for the reply. The reply must not be touched
    // after this: from another thread, it may have finished and gone meanwhile.
    static void send(
        ZORPLKChatClient &client, ZORPLKReply *reply, const std::shared_ptr<ZORToPLKMessage> &message);
    // Has the reply's thread take up the outcome set in its state. Under the state's lock,
    // with the reply alive: its destructor clears the pointer under that lock, and
    // QObject's removes what is still queued for it.
    static void post(ZORPLKReply *reply);

    void startTimer();
    void onTimeout();
    void deliver();
    void finish(ZORPLKReply::Outcome why);

    ZORPLKReply *const q;
    const std::shared_ptr<ReplyState> state = std::make_shared<ReplyState>();
    int timeoutMs;
    QTimer timer;
    bool autoDelete = false;
    bool finished = false;
    ZORPLKReply::Outcome outcome = ZORPLKReply::Outcome::Pending;
    QString answerPayload;
    quint64 answerId = 0;
};

namespace {

// The reply's acceptor, held by the client like any other until the answer comes or
// the link ends; it may outlive the reply.
class ReplyAcceptor final : public IPLKMessageAcceptor
{
public:
    explicit ReplyAcceptor(std::shared_ptr<ReplyState> state)
        : m_state(std::move(state))
    {
    }

    // Let go of without a word (the client's unload, a send that never reached the
    // client's thread): no answer can come.
    ~ReplyAcceptor() override
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        end(m_state->sent ? ZORPLKReply::Outcome::LinkEnded : ZORPLKReply::Outcome::NotSent);
    }

    void RequestSent(quint64 id) override
    {
        const quint64 connection = ZORPLKChatClient::GetInstance().connectionId();
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->sent = true;
        m_state->requestId = id;
        m_state->connection = connection;
    }

    void RequestLost(LostReason reason, quint64) override
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        end(reason == LostReason::NotSent ? ZORPLKReply::Outcome::NotSent
                                          : ZORPLKReply::Outcome::LinkEnded);
    }

    void Accept(const QString &payload, quint64 id) override
    {
        const char *ending = nullptr;
        quint64 connection = 0;
        {
            const std::lock_guard<std::mutex> lock(m_state->mutex);
            if (m_state->reply && !m_state->ended) {
                m_state->payload = payload;
                m_state->answerId = id;
                end(ZORPLKReply::Outcome::Answered);
                return;
            }
            ending = endingText(*m_state);
            connection = m_state->connection;
        }
        ZOR4_INFO(zor4Link, "the answer to request %llu on connection %llu dropped: its reply %s",
            static_cast<unsigned long long>(id), static_cast<unsigned long long>(connection),
            ending);
        Q_UNUSED(ending) // without logging (ZOR4_NO_LOGGING)
        Q_UNUSED(connection)
    }

private:
    // Under the state's lock: the first outcome stays.
    void end(ZORPLKReply::Outcome why)
    {
        if (m_state->ended || !m_state->reply)
            return;
        m_state->ended = true;
        m_state->outcome = why;
        ZORPLKReplyPrivate::post(m_state->reply);
    }

    const std::shared_ptr<ReplyState> m_state;
};

} // namespace

void ZORPLKReplyPrivate::send(
    ZORPLKChatClient &client, ZORPLKReply *reply, const std::shared_ptr<ZORToPLKMessage> &message)
{
    ZORPLKReplyPrivate *const d = reply->d.get();
    if (ZOROwningThread::isOwning(reply)) {
        d->startTimer();
    } else {
        // Its timer is its thread's: started there, from that thread's event loop.
        ZOROwningThread::handOver(reply);
        QMetaObject::invokeMethod(
            reply,
            [reply] {
                ZOROwningThread::takeOver(reply);
                reply->d->startTimer();
            },
            Qt::QueuedConnection);
    }
    if (message) {
        const std::lock_guard<std::mutex> lock(d->state->mutex);
        d->state->connection = client.connectionId(); // until the client's thread knows better
    }
    // An empty message pointer sends nothing and drops the acceptor, which then tells
    // the reply NotSent.
    client.sendMessageToPLK(message, std::make_shared<ReplyAcceptor>(d->state));
}

void ZORPLKReplyPrivate::post(ZORPLKReply *reply)
{
    if (!QCoreApplication::instance())
        return; // the application is gone: no event loop will run for the reply
    ZOROwningThread::handOver(reply);
    QMetaObject::invokeMethod(
        reply,
        [reply] {
            ZOROwningThread::takeOver(reply);
            reply->d->deliver();
        },
        Qt::QueuedConnection);
}

void ZORPLKReplyPrivate::startTimer()
{
    if (finished)
        return;
    if (timeoutMs > 0)
        timer.start(timeoutMs);
    else
        timer.stop();
}

void ZORPLKReplyPrivate::onTimeout()
{
    {
        const std::lock_guard<std::mutex> lock(state->mutex);
        if (state->ended)
            return; // an answer or the link's end is on its way here
        state->ended = true;
        state->outcome = ZORPLKReply::Outcome::TimedOut;
    }
    finish(ZORPLKReply::Outcome::TimedOut);
}

void ZORPLKReplyPrivate::deliver()
{
    ZORPLKReply::Outcome why;
    QString payload;
    quint64 id = 0;
    quint64 connection = 0;
    {
        const std::lock_guard<std::mutex> lock(state->mutex);
        why = state->outcome;
        payload = state->payload;
        id = state->answerId;
        connection = state->connection;
    }
    if (finished) {
        // abort() came while the answer was on its way here.
        if (why == ZORPLKReply::Outcome::Answered)
            ZOR4_INFO(zor4Link,
                "the answer to request %llu on connection %llu dropped: its reply was aborted",
                static_cast<unsigned long long>(id), static_cast<unsigned long long>(connection));
        Q_UNUSED(connection) // without logging (ZOR4_NO_LOGGING)
        return;
    }
    answerPayload = payload;
    answerId = id;
    finish(why);
}

void ZORPLKReplyPrivate::finish(ZORPLKReply::Outcome why)
{
    finished = true;
    outcome = why;
    timer.stop();
    // A slot may delete the reply outright.
    const QPointer<ZORPLKReply> alive(q);
    emit q->finished(why);
    if (alive && alive->d->autoDelete)
        alive->deleteLater();
}

ZORPLKReply::ZORPLKReply(int timeoutMs, QObject *parent)
    : QObject(parent)
    , d(new ZORPLKReplyPrivate(this, timeoutMs))
{
    qRegisterMetaType<ZORPLKReply::Outcome>();
    d->state->reply = this; // nobody else knows the state yet
}

ZORPLKReply::~ZORPLKReply()
{
    const std::lock_guard<std::mutex> lock(d->state->mutex);
    d->state->reply = nullptr;
}

bool ZORPLKReply::isFinished() const
{
    return d->finished;
}

ZORPLKReply::Outcome ZORPLKReply::outcome() const
{
    return d->outcome;
}

QString ZORPLKReply::answerPayload() const
{
    return d->answerPayload;
}

quint64 ZORPLKReply::answerId() const
{
    return d->answerId;
}

quint64 ZORPLKReply::requestId() const
{
    const std::lock_guard<std::mutex> lock(d->state->mutex);
    return d->state->requestId;
}

quint64 ZORPLKReply::connectionId() const
{
    const std::lock_guard<std::mutex> lock(d->state->mutex);
    return d->state->connection;
}

int ZORPLKReply::timeout() const
{
    return d->timeoutMs;
}

void ZORPLKReply::setTimeout(int ms)
{
    if (d->finished)
        return;
    d->timeoutMs = qMax(ms, 0);
    d->startTimer();
}

bool ZORPLKReply::autoDelete() const
{
    return d->autoDelete;
}

void ZORPLKReply::setAutoDelete(bool on)
{
    d->autoDelete = on;
    if (on && d->finished)
        deleteLater();
}

void ZORPLKReply::abort()
{
    if (d->finished)
        return;
    {
        const std::lock_guard<std::mutex> lock(d->state->mutex);
        if (!d->state->ended) { // else what ended it first is dropped on arrival
            d->state->ended = true;
            d->state->outcome = Outcome::Aborted;
        }
    }
    d->finish(Outcome::Aborted);
}

// The client's sends that come with a reply; here rather than with the client's other
// sends, since they only add the reply's acceptor to sendMessageToPLK().

ZORPLKReply *ZORPLKChatClient::sendRequestToPLK(
    const std::shared_ptr<ZORToPLKMessage> &message, int timeoutMs, QObject *parent)
{
    auto *const reply = new ZORPLKReply(timeoutMs, parent);
    ZORPLKReplyPrivate::send(*this, reply, message);
    return reply;
}

void ZORPLKChatClient::sendRequestToPLK(const std::shared_ptr<ZORToPLKMessage> &message,
    int timeoutMs, const QObject *context, std::function<void(const ZORPLKReply &reply)> callback)
{
    auto *const reply = new ZORPLKReply(timeoutMs, nullptr);
    reply->d->autoDelete = true;
    if (context) {
        // The reply goes with its context: the callback runs there, while the context
        // lives, and the reply goes when the context does.
        if (context->thread() != reply->thread())
            reply->moveToThread(context->thread());
        connect(context, &QObject::destroyed, reply, &QObject::deleteLater);
    }
    // direct: the reply is deleted later, after the callback has run on its thread
    connect(
        reply, &ZORPLKReply::finished, context ? context : reply,
        [reply, callback = std::move(callback)](ZORPLKReply::Outcome) {
            if (callback)
                callback(*reply);
        },
        Qt::DirectConnection);
    ZORPLKReplyPrivate::send(*this, reply, message);
}
