// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORPLKCHATCLIENT_H
#define ZORPLKCHATCLIENT_H

#include "zor4socket_export.h"
#include "EnMessageFromPLKCategory.h"
#include "IPLKMessageAcceptor.h"
#include "IPLKMessageParam.h"
#include "PkSocketSendText.h" // deprecated, unused; kept for 1.x: hosts may name it from here
#include "ZORFactoryCenter.h"

#include <QObject>

#include <functional>
#include <memory>

class ZORToPLKMessage;
class ZORPLKChatClientPrivate;
class ZORPLKReply;

/// \brief The host's handle on the link to PLK, one per process.
///
/// A host connects with connectToPLK(), which returns at once (connectChanged(true) or
/// connectFailed() tells the outcome), or with start(), which blocks. With a reconnect
/// policy set (setReconnectPolicy()), the client brings the link back by itself whenever
/// it ends, other than by stop().
///
/// \par Dispatch
/// Answers are routed by id alone: a line with flag 0 whose id has an acceptor goes
/// to that acceptor, once; its category is not looked at, and the acceptor gets only
/// payload and id. Every other line goes to a new acceptor from the creator
/// registered in factoryCenter() for its category, with the id for PLK's requests and
/// 0 for notifications. Malformed lines and lines without a creator are dropped, with
/// nothing sent back (the logging category \c zor4.link tells of them; see
/// \ref bad-input "Bad input"). The whole rule, for PLK's side:
/// \ref protocol-the-flag-the-ids-and-who-answers "who answers".
///
/// \par Threads
/// Everything runs on the thread that first calls GetInstance() (the owning thread,
/// normally the interface thread): sends made there do their socket work before they
/// return, and PLK's lines are dispatched while that thread runs an event loop.
/// From other threads (QThread, QtConcurrent, \c std::thread), sendMessageToPLK(),
/// sendMessageOnConnection(), isConnect() and connectionId() may be called. Every other
/// call made there does nothing, returns its failure value (\c false, 0;
/// factoryCenter(): a throw-away factory of the calling thread) and prints one warning
/// naming the call, the owning thread and the calling thread.
///
/// \par Lifetime
/// The client is process-wide: it lives until the library is unloaded, longer than
/// any window of the host. A creator registered in factoryCenter() that holds a pointer
/// to a window is unregistered in that window's destructor, an acceptor handed to
/// sendMessageToPLK() that points at a window holds a QPointer, and a connection to
/// stopApp() takes the window as its context object.
///
/// \par Text
/// Payloads reach the wire as UTF-16, code unit for code unit; see
/// \ref messages-text-encoding "Text encoding".
class ZOR4SOCKET_EXPORT ZORPLKChatClient : public QObject
{
    Q_OBJECT
public:
    /// \brief The creators of the acceptors for PLK's lines, one per category.
    using FactoryCenter =
            ZORFactoryCenter<EnMessageFromPLKCategory, IPLKMessageAcceptor, IPLKMessageParam>;

    /// \brief Why an attempt to connect ended without a link, as connectFailed() tells it.
    ///
    /// More reasons may be added: a receiver handles the ones it knows and treats any
    /// other as a failure of the attempt.
    enum class ConnectFailure {
        Refused, ///< Nothing listens on the port.
        TimedOut, ///< No connection within connectTimeout().
        /// A start() or connectToPLK() with another port replaced the attempt.
        PortChanged,
        Stopped, ///< stop() was called during the attempt.
        SocketError, ///< Another error of the socket; \c zor4.link logs its text.
        /// The connection met itself: nothing listens on the port, and TCP's simultaneous
        /// open joined the attempt to itself. Refused whatever peerCheck() says.
        MetItself,
        PeerOfAnotherUser, ///< The peer check found PLK's end owned by another user.
        /// PeerCheck::RequireSameUser is set, and the user of PLK's end cannot be
        /// determined.
        PeerOwnerUnknown,
        /// PLK closed the connection before its user could be checked.
        PeerClosedDuringCheck,
    };
    Q_ENUM(ConnectFailure)

    /// \brief How the client reconnects by itself after the link ends (any ending but
    /// stop()), and after an attempt that failed.
    ///
    /// The n-th attempt of an outage waits min(firstDelayMs * factor^(n-1), maxDelayMs),
    /// spread by +/- jitter of itself (0.1: up to 10 % either way, never above maxDelayMs),
    /// then runs as connectToPLK() does. A connection resets the count. Off unless enabled.
    ///
    /// A value: set its fields by name and hand it to setReconnectPolicy(). The six fields
    /// below are part of the binary interface, in this order, for the whole major
    /// version; settings added in a later minor version come as member functions whose
    /// data the policy keeps out of line, so that a host built before them goes on running.
    /// \sa setReconnectPolicy(), reconnectScheduled(), reconnectGaveUp()
    struct ZOR4SOCKET_EXPORT ReconnectPolicy
    {
        /// \brief Builds the default policy: disabled, 0.5 s doubling up to 30 s, 10 % jitter.
        ReconnectPolicy();
        ReconnectPolicy(const ReconnectPolicy &other);
        ReconnectPolicy &operator=(const ReconnectPolicy &other);
        ~ReconnectPolicy();

        bool enabled = false; ///< Whether the client reconnects at all.
        int firstDelayMs = 500; ///< The delay before an outage's first attempt.
        double factor = 2.0; ///< Each delay's factor over the last; below 1 is taken as 1.
        int maxDelayMs = 30000; ///< The longest delay.
        double jitter = 0.1; ///< The spread of each delay, 0 to 1.
        int maxAttempts = 0; ///< Attempts of one outage before it gives up; 0: no limit.

    private:
        class Private;
        // The settings a later minor version adds; none yet, so it is never allocated.
        std::unique_ptr<Private> d;
    };

    /// \brief The process-wide client, created on the first call.
    /// \return The client. The first call decides the owning thread: make it on the
    ///         interface thread.
    static ZORPLKChatClient &GetInstance();
    /// \brief Destroys the client, at the library's unload.
    ~ZORPLKChatClient() override;

    /// \brief Connects to PLK on 127.0.0.1:\a port, blocking the owning thread without
    /// processing events until the connection is made, is refused, or connectTimeout()
    /// has passed.
    ///
    /// On 127.0.0.1 a refusal (nothing listens) comes at once; the whole time is spent
    /// only when something listens but does not take the connection, such as a PLK
    /// that hangs. During an attempt of connectToPLK() on the same port, it waits for that
    /// attempt. Connected to another port, it ends that link first (stopApp() comes). The
    /// signals of the outcome come from inside the call: a failed attempt emits
    /// connectFailed() and stopApp() once; made from a stopApp() handler it is not reported
    /// again (isConnect() tells). Each connection gets a fresh receive buffer, and what an
    /// older connection still reports or holds undelivered is dropped once a newer one is
    /// up. Owning thread only.
    /// \param port PLK's port; 0 and 65535 are ignored, as is a start while connected
    ///        to the same port.
    void start(unsigned short port);
    /// \brief Connects to PLK on 127.0.0.1:\a port without blocking: returns at once.
    ///
    /// The outcome comes later from the event loop of the owning thread, never from inside
    /// the call: connectChanged(true) when connected, or connectFailed(reason) followed by
    /// one stopApp() when the attempt fails. isConnect() stays false until the connection
    /// is made; sends meanwhile are sends without a link (nothing goes out, 0 is
    /// returned). With another port, the running attempt ends with
    /// ConnectFailure::PortChanged, or the link ends as in start(). Owning thread only.
    /// \param port PLK's port; 0 and 65535 are ignored, as is a call while connected to or
    ///        connecting to the same port.
    void connectToPLK(unsigned short port);
    /// \brief Sets how long the next attempt may take; for start(), how long the interface
    /// may freeze.
    /// \param ms Milliseconds; values below 1 are taken as 1, never as no limit.
    void setConnectTimeout(int ms);
    /// \brief How long an attempt may take.
    /// \return Milliseconds; 30000 unless setConnectTimeout() said otherwise.
    int connectTimeout() const;
    /// \brief Ends the link, or the running attempt (connectFailed(ConnectFailure::Stopped),
    /// then stopApp()), and the reconnection: no further attempt is made until the next
    /// start() or connectToPLK().
    ///
    /// stopApp() comes once, inside this call. On an unconnected client with no attempt
    /// running it does nothing and emits nothing. Owning thread only.
    void stop();
    /// \brief Whether a link is up; any thread may ask.
    /// \return True only while a link is up: false during an attempt, and already false
    ///         inside each stopApp().
    bool isConnect() const;

    /// \brief Who may be at the other end of the link.
    ///
    /// After each connect, and before the link is reported up (connectChanged(),
    /// isConnect() and sends all wait for it), the operating system is asked which user
    /// owns PLK's end of the connection. A peer that is refused ends the link as a refused
    /// connect does: connectFailed() with the reason, then stopApp(), and isConnect() stays
    /// false; a warning in the \c zor4.link category names the peer's process where known,
    /// both users, and the setting that would accept it. A connection that met itself
    /// (nothing listening, and TCP's simultaneous open joining the attempt to itself) is
    /// always refused.
    /// \sa setPeerCheck()
    enum class PeerCheck {
        /// Nobody is asked: any local process on the port is taken for PLK.
        Off,
        /// The default: a peer of another user is refused; one whose user cannot be
        /// determined is accepted with a warning (the first time; later ones at info).
        RefuseOtherUser,
        /// Only a peer known to belong to this process's user is accepted.
        RequireSameUser,
    };
    Q_ENUM(PeerCheck)
    /// \brief Sets who may be at the other end. On the owning thread only: called
    /// elsewhere, it warns and does nothing.
    /// \param check Applies from the next connect on.
    void setPeerCheck(PeerCheck check);
    /// \brief The peer check in force; any thread may ask.
    /// \return PeerCheck::RefuseOtherUser unless set.
    PeerCheck peerCheck() const;

    /// \brief Sets how the client reconnects by itself. Owning thread only.
    /// \param policy Applies from the next ending of the link or failed attempt; a disabled
    ///        policy also cancels an attempt that is waiting for its delay.
    void setReconnectPolicy(const ReconnectPolicy &policy);
    /// \brief The reconnect policy in force.
    /// \return The policy last set; disabled unless set.
    ReconnectPolicy reconnectPolicy() const;

    /// \brief The number of the live link; any thread may ask.
    /// \return The number, 0 while there is none. Each connection gets the next number (the
    ///         log's "connection N"), so a number seen once never names a later link.
    quint64 connectionId() const;
    /// \brief The connection of the line being dispatched; owning thread only.
    /// \return While a line from PLK is being dispatched (inside Accept()), the number of
    ///         the connection it came on, for sendMessageOnConnection(); 0 outside a
    ///         dispatch.
    quint64 lineConnectionId() const;

    /// \brief Sends a message to PLK, and registers \a acceptor for its answer.
    ///
    /// A message with id 0 goes out under the next id of the client's counter (1, 2,
    /// ...) with flag 0, and the acceptor, if any, gets its answer. A message with an id
    /// set by ZORToPLKMessage::SetMessageId() answers PLK's request of that id with
    /// flag 1; an acceptor given with it gets no answer: it hears
    /// IPLKMessageAcceptor::RequestLost() with LostReason::NotSent and id 0 at once. A
    /// message without a preset
    /// id takes the next id whether or not it goes out: a send that fails for want of a
    /// link, or because its line is too long, uses up an id all the same. When the
    /// link ends, the acceptors still waiting for answers hear
    /// IPLKMessageAcceptor::RequestLost() and are let go: a new connection is a new
    /// PLK, which never answers the old ids. A PLKMessageAcceptor's wait ends then, and
    /// at once for a request that was not sent.
    ///
    /// Any thread may send. On the owning thread the id is taken and the line handed to
    /// the link before the call returns; a packet over 256 KiB is written while the
    /// event loop runs, the first slice before the call returns, and lines sent after it
    /// wait behind it. From another thread the message is read and encoded at once (the
    /// caller may change or drop it on return) and handed to the owning thread, which
    /// takes the id, registers the acceptor and writes the line when its event loop
    /// gets to it, as if it had sent the message itself then; the lines of one thread
    /// go out in the order of its calls, and a line that arrives there while the link
    /// is down is dropped.
    ///
    /// A large message costs about its size once. The call reads the message's stored
    /// payload in place (not through MessageValue()'s copy) and encodes it, on the
    /// calling thread, straight into one packet buffer: two bytes per UTF-16 code unit
    /// plus 34 bytes and the line's fields (10 Mi characters: about 21 MiB, encoded in
    /// about the time of converting the text to UTF-16BE alone). The owning thread only
    /// writes the line's fields in front and keeps the buffer; sent from another thread,
    /// its share is well under a millisecond. Beyond the message, a send holds about
    /// one byte per byte on the wire until its last slice is out.
    /// \param message Read during the call, not kept; an empty pointer sends nothing
    ///        and consumes no id.
    /// \param acceptor Held by the client until its answer comes or the link ends; its
    ///        Accept() always runs on the owning thread.
    /// \return The id the line went out under, for logs and correlation; 0 when nothing
    ///         was sent (an empty message pointer, no link, or a line too long for a
    ///         packet's eight-digit length field, about 50 million UTF-16 code units),
    ///         and 0 from another thread, which cannot know the id.
    /// \sa sendMessageOnConnection()
    quint64 sendMessageToPLK(const std::shared_ptr<ZORToPLKMessage> &message,
        std::shared_ptr<IPLKMessageAcceptor> acceptor = {});
    /// \brief Sends as sendMessageToPLK() does, but only on the connection numbered
    /// \a connectionId; any thread may call it.
    ///
    /// A handler that answers PLK later (after a dialog, from a worker thread) keeps the
    /// lineConnectionId() of the request with PLK's id and answers this way, so that no
    /// answer reaches a PLK restarted meanwhile, which never asked and may have given
    /// the same id to another request. From another thread the connection is checked
    /// when the owning thread writes the line.
    /// \param connectionId The connection's number; when that connection has ended (or it
    ///        is 0), nothing is sent, a warning is logged in \c zor4.link, and the acceptor
    ///        hears IPLKMessageAcceptor::RequestLost() with LostReason::NotSent.
    /// \param message As for sendMessageToPLK().
    /// \param acceptor As for sendMessageToPLK().
    /// \return As sendMessageToPLK(); 0 when the connection has ended.
    quint64 sendMessageOnConnection(quint64 connectionId,
        const std::shared_ptr<ZORToPLKMessage> &message,
        std::shared_ptr<IPLKMessageAcceptor> acceptor = {});

    /// \brief Sends a request to PLK as sendMessageToPLK() does, and returns the reply
    /// that tells, without blocking, how it ended: ZORPLKReply::finished() comes once,
    /// from the event loop.
    ///
    /// Any thread may call it. The reply belongs to the calling thread, which must run a
    /// Qt event loop; see ZORPLKReply for how a reply ends and its thread rules.
    /// \param message As for sendMessageToPLK(); an empty pointer or a preset id (an
    ///        answer to PLK) makes a reply that ends with ZORPLKReply::Outcome::NotSent.
    /// \param timeoutMs How long the reply waits for the answer, from now, in
    ///        milliseconds; 0 and less: no limit.
    /// \param parent The reply's parent, of the calling thread; without one the host
    ///        deletes the reply, or has it delete itself (ZORPLKReply::setAutoDelete()).
    /// \return The reply, never null.
    ZORPLKReply *sendRequestToPLK(const std::shared_ptr<ZORToPLKMessage> &message,
        int timeoutMs = 30000, QObject *parent = nullptr);
    /// \brief Sends a request to PLK as sendMessageToPLK() does, and calls \a callback
    /// once with the reply when it has ended, as a slot connected to
    /// ZORPLKReply::finished() with \a context as its context object.
    ///
    /// The reply is the library's: it belongs to the thread of \a context (the calling
    /// thread without one), and deletes itself after the callback, or when \a context is
    /// destroyed first, in which case the callback is never called and a later answer is
    /// dropped. Any thread may send this way, one without an event loop too, when
    /// \a context belongs to a thread that runs one.
    /// \param message As for the form above.
    /// \param timeoutMs As for the form above.
    /// \param context Its thread runs the callback; once it is destroyed the callback is
    ///        not called. Null: the callback is always called, on the calling thread.
    /// \param callback Called with the reply that has ended (outcome, payload, ids); the
    ///        reference is valid during the call only.
    void sendRequestToPLK(const std::shared_ptr<ZORToPLKMessage> &message, int timeoutMs,
        const QObject *context, std::function<void(const ZORPLKReply &reply)> callback);

    /// \brief The creators of the acceptors for PLK's lines, one per category;
    /// registering under a taken category replaces the creator. Owning thread only.
    /// \return The client's factory center. From another thread: the calling thread's
    ///         own throw-away factory, emptied on every such call; what is registered
    ///         there is never used.
    FactoryCenter &factoryCenter();

    /// \brief Takes over the sends of other threads; other events go to
    /// QObject::event().
    /// \param e The event.
    /// \return Whether the event was handled.
    bool event(QEvent *e) override;

Q_SIGNALS:
    /// \brief The link has ended; emitted synchronously, on the owning thread, from
    /// inside the call or event-loop turn in which it ended.
    ///
    /// It ends on the socket's report that PLK closed the connection or it failed,
    /// stop(), an attempt that fails (of start(), connectToPLK() or the reconnection,
    /// each after its connectFailed()), a start with another port, or a send whose
    /// write fails. Before each stopApp(), isConnect() is already false,
    /// connectionId() is 0, and every acceptor still waiting for an answer on the ended
    /// link has heard IPLKMessageAcceptor::RequestLost() with LostReason::LinkEnded (a
    /// PLKMessageAcceptor's wait ends with PLKMessageAcceptor::Outcome::LinkEnded);
    /// connectChanged(false) comes once, just before the first stopApp() of a link that
    /// was up.
    /// How often it comes:
    ///
    /// <table>
    /// <tr><th>The link ends because <th>stopApp() <th>isConnect() inside each, and after
    /// <tr><td>PLK closes the connection <td>2 (the socket's error, then the
    ///     disconnection that the clean-up's abort causes) <td>false, false
    /// <tr><td>PLK is killed (the connection is reset) <td>2 <td>false, false
    /// <tr><td>the host calls stop() <td>1, inside stop() <td>false, false
    /// <tr><td>a start() from a timer fails (refused, or the connect timeout)
    ///     <td>1, inside start() <td>false, false
    /// <tr><td>an attempt of connectToPLK() or of the reconnection fails, or stop() ends
    ///     it <td>1, from the event loop (inside stop() for that one), after
    ///     connectFailed() <td>false, false
    /// <tr><td>a start() made inside a stopApp() handler fails <td>none for that attempt;
    ///     the ending's own reports go on (2 in all when PLK closed)
    ///     <td>false, also right after that start()
    /// <tr><td>a start() made inside a stopApp() handler connects <td>the ending's
    ///     remaining report is dropped <td>true after that start()
    /// </table>
    ///
    /// stop() and start() on an unconnected client with no attempt running emit
    /// nothing; neither does start() while connected to the same port. Receivers may
    /// call start() from here, and do not recurse while PLK is down. Reconnect with a
    /// single-shot QTimer and a count of attempts that only a connection resets, so
    /// that the second stopApp() of one ending, and the one of each failed attempt,
    /// neither start a second timer nor reset the count; or let the client do it
    /// (setReconnectPolicy()). Connect with the receiving window as the context object.
    void stopApp();

    /// \brief isConnect() changed; on the owning thread.
    ///
    /// True when a link is up: inside start(), or from the event loop after connectToPLK()
    /// or a reconnection. False once when it ends, just before its first stopApp().
    /// \param connected The new isConnect().
    void connectChanged(bool connected);
    /// \brief An attempt ended without a link, just before its stopApp(); once per failed
    /// attempt, on the owning thread.
    /// \param reason Why; see ConnectFailure.
    void connectFailed(ZORPLKChatClient::ConnectFailure reason);
    /// \brief The reconnection will make another attempt; once per attempt it schedules.
    /// \param attempt Its number in this outage, from 1.
    /// \param delayMs After how many milliseconds.
    void reconnectScheduled(int attempt, int delayMs);
    /// \brief The reconnection has made its policy's maxAttempts attempts and makes no
    /// more, until the next start() or connectToPLK(); once per outage.
    /// \param attempts How many it made.
    void reconnectGaveUp(int attempts);

private:
    ZORPLKChatClient();
    Q_DISABLE_COPY(ZORPLKChatClient)

    std::unique_ptr<ZORPLKChatClientPrivate> const d;
};

#endif
