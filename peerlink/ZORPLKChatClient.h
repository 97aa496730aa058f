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

/// \brief The host's handle on the link to PLK, one per process.
///
/// \par Dispatch
/// Answers are routed by id alone: a line with flag 0 whose id has an acceptor goes
/// to that acceptor, once; its category is not looked at, and the acceptor gets only
/// payload and id. Every other line goes to a new acceptor from the creator
/// registered in factoryCenter() for its category, with the id for PLK's requests and
/// 0 for notifications. Malformed lines and lines without a creator are dropped, with
/// nothing sent back (the logging category \c zor4.link tells of them; see
/// \ref bad-input "Bad input"). The
/// whole rule, for PLK's side: \ref protocol-the-flag-the-ids-and-who-answers
/// "who answers".
///
/// \par Threads
/// Everything runs on the thread that first calls GetInstance() (the owning thread,
/// normally the interface thread): sends made there do their socket work before they
/// return, and PLK's lines are dispatched while that thread runs an event loop.
/// From other threads (QThread, QtConcurrent, \c std::thread), sendMessageToPLK() and
/// isConnect() may be called. Every other call made there does nothing, returns its
/// failure value (\c false; factoryCenter(): a throw-away factory of the calling
/// thread) and prints one warning naming the call, the owning thread and the calling
/// thread.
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
    /// that hangs. Connected to another port, it ends that link first (stopApp() comes).
    /// A failed attempt emits stopApp() once, inside this call; made from a stopApp()
    /// handler it is not reported again (isConnect() tells). Each connection gets a
    /// fresh receive buffer, and what an older connection still reports or holds
    /// undelivered is dropped once a newer one is up. Owning thread only.
    /// \param port PLK's port; 0 and 65535 are ignored, as is a start while connected
    ///        to the same port.
    void start(unsigned short port);
    /// \brief Sets how long the next start() may block: choose it for how long the
    /// interface may freeze.
    /// \param ms Milliseconds; values below 1 are taken as 1, never as no limit.
    void setConnectTimeout(int ms);
    /// \brief How long start() may block.
    /// \return Milliseconds; 30000 unless setConnectTimeout() said otherwise.
    int connectTimeout() const;
    /// \brief Ends the link; stopApp() comes once, inside this call. On an unconnected
    /// client with no attempt running it does nothing and emits nothing. Owning thread
    /// only.
    void stop();
    /// \brief Whether the link is up; any thread may ask.
    /// \return True while connected; already false inside each stopApp().
    bool isConnect() const;

    /// \brief Sends a message to PLK, and registers \a acceptor for its answer.
    ///
    /// A message with id 0 goes out under the next id of the client's counter (1, 2,
    /// ...) with flag 0, and the acceptor, if any, gets its answer. A message with an id
    /// set by ZORToPLKMessage::SetMessageId() answers PLK's request of that id with
    /// flag 1; an acceptor given with it is never called. A message without a preset
    /// id takes the next id whether or not it goes out: a send that fails for want of a
    /// link, or because its line is too long, uses up an id all the same. When the
    /// link ends, the
    /// acceptors still waiting for answers are released without a call: a new
    /// connection is a new PLK, which never answers the old ids. A PLKMessageAcceptor's
    /// wait ends then, and at once for a request that was not sent.
    ///
    /// Any thread may send. On the owning thread the id is taken and the line written
    /// before the call returns. From another thread the message is read at once (the
    /// caller may change or drop it on return) and handed to the owning thread, which
    /// takes the id, registers the acceptor and writes the line when its event loop
    /// gets to it, as if it had sent the message itself then; the lines of one thread
    /// go out in the order of its calls, and a line that arrives there while the link
    /// is down is dropped.
    /// \param message Read during the call, not kept; an empty pointer sends nothing
    ///        and consumes no id.
    /// \param acceptor Held by the client until its answer comes or the link ends; its
    ///        Accept() always runs on the owning thread.
    /// \return The id the line went out under, for logs and correlation; 0 when nothing
    ///         was sent (an empty message pointer, no link, or a line too long for a
    ///         packet's eight-digit length field, about 50 million UTF-16 code units),
    ///         and 0 from another thread, which cannot know the id.
    quint64 sendMessageToPLK(const std::shared_ptr<ZORToPLKMessage> &message,
        std::shared_ptr<IPLKMessageAcceptor> acceptor = {});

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
    /// \brief Internal wiring between the client and its link worker: asks the worker
    /// to connect.
    /// \warning Not for hosts, who call start(); the signals of the wiring may change
    /// without notice. They act on the owning thread only; emitted elsewhere they warn
    /// and do nothing.
    /// \param port The port.
    void startConnect(unsigned short port);
    /// \brief Internal wiring: asks the worker to disconnect.
    /// \warning Not for hosts, who call stop(); see startConnect().
    void stopConnect();
    /// \brief Internal wiring: has the worker write one raw line.
    /// \warning Not for hosts, who call sendMessageToPLK(): emitting this writes a raw
    /// line with no id and no bookkeeping; see startConnect().
    /// \param line The whole message line.
    void sendMessage(const QString &line);

    /// \brief The link has ended; emitted synchronously, on the owning thread, from
    /// inside the call or event-loop turn in which it ended.
    ///
    /// It ends on the socket's report that PLK closed the connection or it failed,
    /// stop(), a start() whose attempt fails, start() with another port while
    /// connected, or a send whose write fails. Before each stopApp(), isConnect() is
    /// already false and every wait on a request of the ended link has been ended with
    /// PLKMessageAcceptor::Outcome::LinkEnded. How often it comes:
    ///
    /// <table>
    /// <tr><th>The link ends because <th>stopApp() <th>isConnect() inside each, and after
    /// <tr><td>PLK closes the connection <td>2 (the socket's error, then the
    ///     disconnection that the clean-up's abort causes) <td>false, false
    /// <tr><td>PLK is killed (the connection is reset) <td>2 <td>false, false
    /// <tr><td>the host calls stop() <td>1, inside stop() <td>false, false
    /// <tr><td>a start() from a timer fails (refused, or the connect timeout)
    ///     <td>1, inside start() <td>false, false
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
    /// neither start a second timer nor reset the count (the README shows such a
    /// class). Connect with the receiving window as the context object.
    void stopApp();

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
    // The send proper, on the owning thread: returns the id the line went out under.
    quint64 sendOnOwningThread(
        const Outbound &outbound, std::shared_ptr<IPLKMessageAcceptor> acceptor);
    void receiveLine(QString &&line, int packetBytes);
    void handleMessage(const ZORPLKMessageLine &line, int packetBytes);

    std::unique_ptr<ZORPLKChatClientPrivate> const d;
};

#endif
