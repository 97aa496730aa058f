#ifndef ZORPLKCHATCLIENT_H
#define ZORPLKCHATCLIENT_H

#include "zor4socket_export.h"
#include "EnMessageFromPLKCategory.h"
#include "IPLKMessageAcceptor.h"
#include "IPLKMessageParam.h"
#include "PkSocketSendText.h"
#include "ZORFactoryCenter.h"

#include <QObject>

#include <memory>

class ZORToPLKMessage;
struct ZORPLKMessageLine;
class ZORPLKChatClientPrivate;

// The host's handle on the link to PLK, one per process.
//
// Everything runs on the thread that first calls GetInstance() (the owning thread,
// normally the interface thread): sends made there do their socket work before they
// return, and PLK's lines are dispatched while that thread runs an event loop. An
// answer (flag "0" and a pending id) goes to the acceptor given with its request; any
// other line goes to a new acceptor from the creator registered in factoryCenter()
// for the line's category.
//
// From other threads, sendMessageToPLK(), sendMessageOnConnection(), isConnect() and
// connectionId() may be called. Every other call made there does nothing, returns its
// failure value and prints a warning naming the call and both threads.
//
// A host connects with connectToPLK(), which returns at once: connectChanged(true) or
// connectFailed() tells the outcome. With a reconnect policy set, the client brings
// the link back by itself whenever it ends, other than by stop().
class ZOR4SOCKET_EXPORT ZORPLKChatClient : public QObject
{
    Q_OBJECT
public:
    using FactoryCenter =
            ZORFactoryCenter<EnMessageFromPLKCategory, IPLKMessageAcceptor, IPLKMessageParam>;

    // Why an attempt to connect ended without a link, as connectFailed() tells it.
    // More reasons may be added: a receiver handles the ones it knows and treats any
    // other as a failure of the attempt.
    enum class ConnectFailure {
        Refused, // nothing listens on the port
        TimedOut, // no connection within connectTimeout()
        PortChanged, // a start or connectToPLK() with another port replaced the attempt
        Stopped, // stop() was called during the attempt
        SocketError, // another error of the socket; zor4.link logs its text
    };
    Q_ENUM(ConnectFailure)

    // How the client reconnects by itself after the link ends (any ending but stop()),
    // and after an attempt that failed. The n-th attempt of an outage waits
    // min(firstDelayMs * factor^(n-1), maxDelayMs), spread by +/- jitter of itself (0.1:
    // up to 10 % either way, never above maxDelayMs), then runs as connectToPLK() does.
    // A connection resets the count. Off unless enabled.
    struct ReconnectPolicy
    {
        bool enabled = false;
        int firstDelayMs = 500;
        double factor = 2.0; // below 1 is taken as 1
        int maxDelayMs = 30000;
        double jitter = 0.1; // 0 to 1
        int maxAttempts = 0; // 0: no limit
    };

    // The first call decides the owning thread: make it on the interface thread.
    static ZORPLKChatClient &GetInstance();
    ~ZORPLKChatClient() override;

    // Connects to PLK on 127.0.0.1:port, blocking without processing events until the
    // connection is made, refused, or connectTimeout() has passed (30 s unless set).
    // Ports 0 and 65535 are ignored, as is a start while connected to the same port;
    // during an attempt of connectToPLK() on the same port, it waits for that attempt.
    // The signals of the outcome come from inside the call.
    void start(unsigned short port);
    // Connects to PLK on 127.0.0.1:port without blocking: returns at once, and the
    // outcome comes later from the event loop of the owning thread, never from inside
    // the call: connectChanged(true) when connected, or connectFailed(reason) followed
    // by one stopApp() when the attempt fails. isConnect() stays false until the
    // connection is made; sends meanwhile are sends without a link (nothing goes out,
    // 0 is returned). Ports 0 and 65535 are ignored, as is a call while connected to
    // or connecting to the same port; with another port, the running attempt ends
    // with PortChanged, or the link ends as in start().
    void connectToPLK(unsigned short port);
    // For the next attempt; values below 1 ms are taken as 1 ms, never as no limit.
    void setConnectTimeout(int ms);
    int connectTimeout() const;
    // Ends the link, or the running attempt (connectFailed(Stopped), then stopApp()),
    // and the reconnection: no further attempt is made until the next start() or
    // connectToPLK().
    void stop();
    // True only while a link is up: false during an attempt. Any thread may ask.
    bool isConnect() const;

    // Applies from the next ending of the link or failed attempt; a disabled policy
    // also cancels an attempt that is waiting for its delay.
    void setReconnectPolicy(const ReconnectPolicy &policy);
    ReconnectPolicy reconnectPolicy() const;

    // The number of the live link, 0 while there is none. Each connection gets the
    // next number (the log's "connection N"), so a number seen once never names a
    // later link. Any thread may ask.
    quint64 connectionId() const;
    // On the owning thread, while a line from PLK is being dispatched (inside Accept()):
    // the number of the connection that line came on. 0 outside a dispatch.
    quint64 lineConnectionId() const;

    // A message with id 0 goes out under the next request id with flag "0", and the
    // acceptor, if any, waits for its answer. A message with a preset id answers the
    // PLK request of that id (flag "1"); an acceptor given with it is never called.
    // Returns the id the line went out under, or 0 when nothing was sent: an empty
    // message pointer, no link, or a line too long for a packet. When the link ends,
    // the acceptors still waiting for answers are dropped: a new connection is a new
    // PLK, which never answers the old ids. A PLKMessageAcceptor's wait ends then, and
    // at once for a request that was not sent.
    //
    // Any thread may send. From another thread the message is read at once (the
    // caller may change or drop it on return) and handed to the owning thread, which
    // takes the id, registers the acceptor and writes the line when its event loop
    // gets to it, as if it had sent the message itself then; the lines of one thread
    // go out in the order of its calls, and a line that arrives there while the link
    // is down is dropped. Such a send returns 0: the calling thread cannot know the
    // id. The acceptor's Accept() always runs on the owning thread.
    quint64 sendMessageToPLK(const std::shared_ptr<ZORToPLKMessage> &message,
        std::shared_ptr<IPLKMessageAcceptor> acceptor = {});
    // As sendMessageToPLK(), but only on the connection numbered connection, normally
    // the lineConnectionId() of the request being answered: when that connection has
    // ended (or connection is 0), nothing is sent, a warning is logged in zor4.link,
    // a request's acceptor hears RequestLost(NotSent) (and is not registered), and 0 is
    // returned. From another thread the connection is checked when the owning thread
    // writes the line.
    quint64 sendMessageOnConnection(quint64 connection,
        const std::shared_ptr<ZORToPLKMessage> &message,
        std::shared_ptr<IPLKMessageAcceptor> acceptor = {});

    // From another thread: the calling thread's own throw-away factory, emptied on
    // every such call; what is registered there is never used.
    FactoryCenter &factoryCenter();

    // Takes over the sends of other threads; other events go to QObject::event.
    bool event(QEvent *e) override;

Q_SIGNALS:
    // Internal wiring between the client and its link worker, not for hosts: call
    // start(), stop() and sendMessageToPLK() instead. sendMessage writes a raw line with
    // no id and no bookkeeping.
    // They act on the owning thread only; emitted elsewhere they warn and do nothing.
    void startConnect(unsigned short port);
    void stopConnect();
    void sendMessage(const QString &line);

    // The link has ended, emitted synchronously from where it ended: the socket's
    // report that PLK closed it or it failed, stop(), a start() whose attempt fails, a
    // start() with another port, or a failing write. isConnect() is already false, and
    // waits on the link's requests have been ended. It comes twice when PLK closes or
    // is killed (the error, then the disconnection its clean-up causes), once for
    // stop() and for a failed start() (inside those calls). Receivers may call start()
    // from here: an attempt that fails there is not reported again (isConnect() tells),
    // and one that connects drops the ending's remaining report. Reconnect with a
    // single-shot timer whose attempts a repeated stopApp neither restarts nor recounts,
    // or let the client do it (setReconnectPolicy()).
    void stopApp();

    // The signals below, like stopApp(), are emitted on the owning thread.
    //
    // isConnect() changed: true when a link is up (inside start(), or from the event
    // loop after connectToPLK() or a reconnection), false once when it ends, just
    // before its first stopApp().
    void connectChanged(bool connected);
    // An attempt ended without a link, just before its stopApp(); see ConnectFailure.
    void connectFailed(ZORPLKChatClient::ConnectFailure reason);
    // The reconnection will make its attempt-th attempt of this outage after delayMs.
    void reconnectScheduled(int attempt, int delayMs);
    // The reconnection has made its policy's maxAttempts attempts and makes no more,
    // until the next start() or connectToPLK().
    void reconnectGaveUp(int attempts);

private Q_SLOTS:
    void onConnectChanged(bool bIsConnect);
    // A line as the link's worker hands it over; for callers through the meta-object.
    void onDataReady(const pk::PkSocketSendText &stru);

private:
    ZORPLKChatClient();
    Q_DISABLE_COPY(ZORPLKChatClient)

    void endPendingWaits();
    struct Outbound;
    class OutboundEvent;
    void onLinkUp();
    void onLinkEnded();
    void beginHostAttempt(unsigned short port, bool blocking);
    quint64 send(Outbound &&outbound, std::shared_ptr<IPLKMessageAcceptor> acceptor);
    // The send proper, on the owning thread: returns the id the line went out under.
    quint64 sendOnOwningThread(
        const Outbound &outbound, std::shared_ptr<IPLKMessageAcceptor> acceptor);
    void receiveLine(QString &&head, QString &&line, quint64 connection, int packetBytes);
    void handleMessage(const ZORPLKMessageLine &line, int packetBytes);

    std::unique_ptr<ZORPLKChatClientPrivate> const d;
};

#endif
