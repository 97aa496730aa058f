#ifndef PLKMESSAGEACCEPTOR_H
#define PLKMESSAGEACCEPTOR_H

#include "zor4socket_export.h"
#include "IPLKMessageAcceptor.h"

#include <QString>

#include <optional>

class ZORPLKChatClient;

/// \brief The ready-made acceptor for a request of the host: send the request with it,
/// then block in WaitResponse() until the answer comes, the time runs out or the link
/// the request went out on ends, while the thread keeps processing events.
///
/// \code
/// auto acceptor = std::make_shared<PLKMessageAcceptor>();
/// client.sendMessageToPLK(request, acceptor);
/// if (acceptor->WaitResponse(5))
///     use(acceptor->answerPayload());
/// else if (acceptor->outcome() == PLKMessageAcceptor::Outcome::LinkEnded)
///     ; // PLK went away: no answer can come any more
/// \endcode
///
/// Nothing on the wire marks a line the host waits for: the host decides at each send,
/// by giving an acceptor, and PLK must know which requests it answers.
///
/// \par Late answers
/// The acceptor stays registered with the chat client until the first line with its
/// id and flag 0 arrives or its connection ends, whether or not anybody still waits.
/// The first answer after a wait has timed out is therefore still taken by this
/// acceptor, which ignores it; only a further line with that id goes on, like any
/// notification, to the host's handler for its category, with id 0.
///
/// \warning The wait runs a nested event loop, and the host's timers fire inside it: a
/// repeating QTimer that starts a round of requests fires inside the previous round's
/// wait, or queues a tick that runs the moment that wait ends. Stop such a timer while
/// waiting (\c stop() before WaitResponse(), \c start() after), or use a single-shot
/// timer started again once the round is over.
class ZOR4SOCKET_EXPORT PLKMessageAcceptor : public IPLKMessageAcceptor
{
public:
    /// \brief Why the latest WaitResponse() returned.
    enum class Outcome {
        NotWaited, ///< WaitResponse() has not returned yet.
        Waiting, ///< A wait is running (seen from inside its nested event loop).
        Answered, ///< Accept() came in time: the only outcome for which it returns true.
        TimedOut, ///< The time ran out.
        LinkEnded, ///< The link the request went out on ended: no answer can come any more.
        NotSent, ///< The request never went out (no link, or a line too long to send).
        ApplicationQuit, ///< The application quit during the wait, or had quit before it.
        AlreadyWaiting, ///< Refused at once: this acceptor was waiting already.
    };

    /// \brief Builds an acceptor that has not waited yet.
    /// \param param What its creator handed over; not kept.
    explicit PLKMessageAcceptor(IPLKMessageParam *param = nullptr);
    /// \brief Destroys the acceptor. The chat client holds the acceptors it waits for
    /// by shared pointer, so this comes after the answer or the link's end at the
    /// earliest.
    ~PLKMessageAcceptor() override;

    /// \brief Ends a running wait with success, after storing the answer; otherwise
    /// does nothing. Called by the chat client on its thread; a subclass may read the
    /// answer here instead of waiting.
    /// \param payload The answer's payload, kept as answerPayload().
    /// \param id The request's id, kept as answerId().
    void Accept(const QString &payload, quint64 id) override;

    /// \brief Waits for the answer to the request this acceptor was sent with, running
    /// a nested event loop meanwhile, so the host's interface stays live.
    ///
    /// Start it right after the send: an answer handled before the wait starts (in an
    /// event loop run in between) is taken and ignored. A wait started while a line is
    /// being dispatched (inside an Accept()) cannot see its own answer and ends by its
    /// time. Under Qt 6, QCoreApplication::quit() ends it only inside the
    /// application's \c exec(); QCoreApplication::exit() ends it in both.
    ///
    /// Runs on the chat client's thread only (before the client exists, the
    /// application's thread): from any other thread it returns false at once with a
    /// warning, and outcome() is left as it was. An acceptor handed over with a send
    /// from another thread gets its Accept() on the client's thread all the same: a
    /// worker that needs the answer waits for a signal or a queued call from there.
    /// \param seconds How long to wait; less than 1 waits 1 s. The wait never ends
    ///        early by its time, though a timer fires early.
    /// \return True exactly when Accept() ended this wait within its time; then
    ///         answerPayload() and answerId() hold the answer. False when the time runs
    ///         out, when the application quits, as soon as the link that the request
    ///         went out on ends (at once if it has ended already or the request was
    ///         never sent), and at once when this acceptor is already waiting;
    ///         outcome() says which.
    bool WaitResponse(int seconds);

    /// \brief Why the latest wait ended.
    /// \return Outcome::NotWaited before the first wait, Outcome::Waiting during one.
    Outcome outcome() const { return m_outcome; }
    /// \brief The payload of the answer that ended the latest wait, stored before the
    /// wait returns.
    /// \return The payload; empty unless outcome() is Outcome::Answered.
    QString answerPayload() const { return m_answerPayload; }
    /// \brief The id of the answer that ended the latest wait.
    /// \return The id; 0 unless outcome() is Outcome::Answered.
    quint64 answerId() const { return m_answerId; }

private:
    struct Wait;
    PLKMessageAcceptor(const PLKMessageAcceptor &) = delete;
    PLKMessageAcceptor &operator=(const PLKMessageAcceptor &) = delete;

    // Told by the chat client, which keeps the acceptor of a request until it is answered.
    friend class ZORPLKChatClient;
    void requestSent();
    void requestLost(Outcome why); // LinkEnded or NotSent: ends a running wait

    Wait *m_wait = nullptr; // the running wait's state, on WaitResponse()'s stack
    Outcome m_outcome = Outcome::NotWaited;
    std::optional<Outcome> m_lost; // why the pending request can no longer be answered
    QString m_answerPayload;
    quint64 m_answerId = 0;
};

#endif
