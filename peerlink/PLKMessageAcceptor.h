// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef PLKMESSAGEACCEPTOR_H
#define PLKMESSAGEACCEPTOR_H

#include "zor4socket_export.h"
#include "IPLKMessageAcceptor.h"

#include <QObject>
#include <QString>

#include <atomic> // with <optional>: not used here any more; kept for hosts that took
#include <chrono> // them from this header
#include <memory>
#include <optional>

class PLKMessageAcceptorPrivate;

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
/// acceptor, which keeps it: a later wait on it returns it at once. Only a further line
/// with that id goes on, like any notification, to the host's handler for its
/// category, with id 0.
///
/// \warning The wait runs a nested event loop, and the host's timers fire inside it: a
/// repeating QTimer that starts a round of requests fires inside the previous round's
/// wait, or queues a tick that runs the moment that wait ends. Stop such a timer while
/// waiting (\c stop() before WaitResponse(), \c start() after), or use a single-shot
/// timer started again once the round is over.
///
/// Its state sits behind a private pointer, so that a later 2.y can add to it without
/// changing the size of a host's subclass.
class ZOR4SOCKET_EXPORT PLKMessageAcceptor : public IPLKMessageAcceptor
{
    Q_GADGET
public:
    /// \brief Why a WaitResponse() returned.
    enum class Outcome {
        NotWaited, ///< WaitResponse() has not returned yet.
        Waiting, ///< A wait is running (seen from inside its nested event loop).
        /// The answer came, in this wait or before it: the only outcome for true.
        Answered,
        TimedOut, ///< The time ran out.
        /// The link the request went out on ended: no answer can come any more.
        LinkEnded,
        /// No request of this acceptor went out: it was never handed to a send, or its
        /// send found no link, had a line too long to send, or answered PLK.
        NotSent,
        /// The application's quit() or exit() ended the wait's event loop: during the
        /// wait, or before it while exec() did not run (exit(); quit() under Qt 5 only).
        /// After exec() has returned, a wait runs as usual.
        ApplicationQuit,
        AlreadyWaiting, ///< Refused at once: this acceptor was waiting already.
    };
    Q_ENUM(Outcome)

    /// \brief Builds an acceptor that has not waited yet.
    /// \param param What its creator handed over; not kept.
    explicit PLKMessageAcceptor(IPLKMessageParam *param = nullptr);
    /// \brief Destroys the acceptor. The chat client holds the acceptors it waits for
    /// by shared pointer, so this comes after the answer or the link's end at the
    /// earliest.
    ~PLKMessageAcceptor() override;

    /// \brief Stores the answer of the request, and ends a running wait with success.
    ///
    /// An answer that comes while nobody waits is kept for the next wait. Called by the
    /// chat client on its thread; a subclass may read the answer here instead of
    /// waiting.
    /// \param payload The answer's payload, kept as answerPayload().
    /// \param id The request's id, kept as answerId().
    void Accept(const QString &payload, quint64 id) override;
    /// \brief A new request: nothing of the last one's answer or end applies to it.
    /// \param id The request's id.
    void RequestSent(quint64 id) override;
    /// \brief Ends a running wait, and any later one at once, with Outcome::NotSent or
    /// Outcome::LinkEnded.
    /// \param reason Why no answer can come.
    /// \param id The request's id.
    void RequestLost(LostReason reason, quint64 id) override;
    /// \brief A wait meanwhile waits for the send on its way from another thread.
    /// \param arrived Whether the send has reached the chat client's thread.
    void RequestInTransit(bool arrived) override;

    /// \brief Waits for the answer to the request this acceptor was sent with, running
    /// a nested event loop meanwhile, so the host's interface stays live.
    ///
    /// The answer stays once it has come: one that came before the wait (in an event
    /// loop run in between) or after an earlier wait timed out makes this wait return
    /// true at once, as often as asked. A new send with the acceptor starts a new
    /// request, which forgets the old answer. A wait started while a line is being
    /// dispatched (inside an Accept()) cannot see its own answer and ends by its time.
    ///
    /// Runs on the chat client's thread only (before the client exists, the
    /// application's thread): from any other thread it returns false at once with a
    /// warning, and outcome() is left as it was. An acceptor handed over with a send
    /// from another thread gets its Accept() on the client's thread all the same: a
    /// worker that needs the answer waits for a signal or a queued call from there.
    ///
    /// \warning The nested loop runs whatever reaches the thread meanwhile, the host's
    /// own events included, inside the caller. That is re-entrancy: a click is handled
    /// inside the handler of another click (and may start a wait of its own, which the
    /// outer wait returns only after), and an object may be deleted under its own call: a
    /// slot or a timer run inside the wait deletes it (a window closed meanwhile, the
    /// caller's own \c this), and the code after the wait touches freed memory. A host
    /// that stays asynchronous sends with
    /// ZORPLKChatClient::sendRequestToPLK() and reacts to ZORPLKReply::finished()
    /// instead: no nested loop, the same outcomes.
    /// \param seconds Counted from the start of the wait, which never ends early by its
    ///        time; below 1 counts as 1, so WaitResponse(0) waits one second.
    /// \return True exactly when the request's answer came, within this wait or before
    ///         it; then answerPayload() and answerId() hold it. False when the time runs
    ///         out, when the application quits, as soon as the link that the request
    ///         went out on ends (at once if it has ended already, or if no request of
    ///         this acceptor went out), and at once when this acceptor is already
    ///         waiting; outcome() says which.
    bool WaitResponse(int seconds);
    /// \brief Waits as WaitResponse(int) does, for a time in milliseconds
    /// (\c 300ms with \c std::chrono_literals).
    /// \param timeout Counted from the start of the wait; 0 and less mean no time at
    ///        all: the wait returns after one turn of its event loop.
    /// \return As WaitResponse(int): with no time, true only if the answer had come by
    ///         then.
    bool WaitResponse(std::chrono::milliseconds timeout);

    /// \brief Why the latest wait returned.
    /// \return Outcome::NotWaited before the first wait, Outcome::Waiting during one.
    Outcome outcome() const;
    /// \brief The payload of the answer to the latest request, stored before the wait
    /// returns.
    /// \return The payload; empty until it has come. It stays until the acceptor is
    ///         handed to a new send.
    QString answerPayload() const;
    /// \brief The id of the answer to the latest request.
    /// \return The id; 0 until the answer has come.
    quint64 answerId() const;

private:
    PLKMessageAcceptor(const PLKMessageAcceptor &) = delete;
    PLKMessageAcceptor &operator=(const PLKMessageAcceptor &) = delete;

    std::unique_ptr<PLKMessageAcceptorPrivate> const d;
};

#endif
