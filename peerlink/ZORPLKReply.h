// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORPLKREPLY_H
#define ZORPLKREPLY_H

#include "zor4socket_export.h"

#include <QObject>
#include <QString>

#include <memory>

class ZORPLKReplyPrivate;

/// \brief The answer to one request of the host, on its way: an object that says when it
/// is done, without a nested event loop.
///
/// ZORPLKChatClient::sendRequestToPLK() sends the request and returns the reply at once;
/// finished() comes later, once, with the outcome:
///
/// \code
/// ZORPLKReply *reply = client.sendRequestToPLK(request, 5000, this);
/// connect(reply, &ZORPLKReply::finished, this, [this, reply](ZORPLKReply::Outcome outcome) {
///     if (outcome == ZORPLKReply::Outcome::Answered)
///         use(reply->answerPayload());
///     reply->deleteLater();
/// });
/// \endcode
///
/// The reply is built on the acceptor interface (IPLKMessageAcceptor): the client holds a
/// small acceptor for it, as for any other request, so sendMessageToPLK() with an
/// acceptor and PLKMessageAcceptor::WaitResponse() work as before, beside it.
///
/// \par How a reply ends
/// Exactly one of these ends it, and finished() tells which:
/// - Outcome::Answered: PLK's line with flag 0 and the request's id came; answerPayload()
///   and answerId() hold it.
/// - Outcome::TimedOut: the reply's timeout (timeout(), counted from the send or from the
///   latest setTimeout()) ran out first. A QTimer of the reply's thread counts it: nothing
///   blocks meanwhile. An answer that comes later is dropped, with an info line in the
///   logging category \c zor4.link; it is not delivered, and it does not go on to the
///   category's handler either.
/// - Outcome::NotSent: the request did not go out: no link (also while an attempt to
///   connect runs), a line too long for a packet, an empty message pointer, or a message
///   with an id preset to answer PLK, which gets no answer of its own.
/// - Outcome::LinkEnded: the link the request went out on ended before its answer came
///   (PLK closed, ZORPLKChatClient::stop(), a write that failed): no answer can come any
///   more. Also when the client lets go of the request without either, as at the
///   library's unload.
/// - Outcome::Aborted: the host called abort().
///
/// finished() comes from the event loop of the reply's thread, never from inside the send:
/// a reply that cannot be sent reports Outcome::NotSent once that thread's loop runs, so a
/// connection made right after the send sees it. abort() alone emits it from inside the
/// call.
///
/// \par Ownership
/// The host deletes the reply, at any time: from a slot connected to finished(), with
/// deleteLater(). Deleted before it has finished, it is abandoned: nothing is emitted, and
/// an answer that comes later is dropped (an info line in \c zor4.link). A parent given
/// at the send deletes it at the latest with itself. With setAutoDelete(true) the reply
/// calls deleteLater() on itself right after finished(). The callback form of
/// ZORPLKChatClient::sendRequestToPLK() makes such a reply and shows it to the callback
/// alone.
///
/// \par Threads
/// A reply belongs to the thread it was created on (QObject::thread()): the thread that
/// called sendRequestToPLK(), or, for the callback form, the thread of the callback's
/// context object. Its timeout runs, finished() is emitted and its members are called
/// there, and that thread must run a Qt event loop (the interface thread, a QThread that
/// runs exec()): a thread without one (\c std::thread, a thread of QThreadPool or
/// QtConcurrent::run()) sends with the callback form and a context object on a thread that
/// has one. The chat client's own work (the id, the line, the answer's routing) stays on
/// the client's thread, as for every send; what it learns reaches the reply through its
/// thread's event queue. requestId() and connectionId() may be read from any thread.
class ZOR4SOCKET_EXPORT ZORPLKReply : public QObject
{
    Q_OBJECT
public:
    /// \brief How a reply ended, as finished() and outcome() tell it.
    enum class Outcome {
        Pending, ///< Not finished yet.
        Answered, ///< PLK's answer came: answerPayload() and answerId() hold it.
        TimedOut, ///< The reply's timeout ran out first.
        /// The request did not go out, or answered PLK: no answer can come.
        NotSent,
        /// The link the request went out on ended: no answer can come any more.
        LinkEnded,
        Aborted, ///< abort() ended it.
    };
    Q_ENUM(Outcome)

    /// \brief Destroys the reply; before it has finished, it abandons the request: no
    /// finished() comes, and a later answer is dropped.
    ~ZORPLKReply() override;

    /// \brief Whether finished() has been emitted.
    /// \return True from just before finished() on.
    bool isFinished() const;
    /// \brief How the reply ended.
    /// \return Outcome::Pending until it has finished.
    Outcome outcome() const;
    /// \brief The answer's payload.
    /// \return The line's last field, unchanged; empty unless the outcome is
    ///         Outcome::Answered.
    QString answerPayload() const;
    /// \brief The answer's id, which is the request's.
    /// \return The id; 0 unless the outcome is Outcome::Answered.
    quint64 answerId() const;
    /// \brief The id the request went out under; any thread may ask.
    /// \return The id, once the client's thread has taken it: right after the send on
    ///         that thread, at the latest when finished() comes from another one. 0
    ///         before, and for a message that answered PLK.
    quint64 requestId() const;
    /// \brief The connection the request was sent on; any thread may ask.
    /// \return The client's ZORPLKChatClient::connectionId() when the request was sent (on
    ///         the client's thread, for a send from another one); 0 when there was no link.
    quint64 connectionId() const;

    /// \brief How long the reply waits for its answer.
    /// \return Milliseconds, as set at the send or by setTimeout(); 0: no limit.
    int timeout() const;
    /// \brief Sets a new timeout, counted from now; no effect once the reply has finished.
    /// \param ms Milliseconds; 0 and less: no limit, the reply waits for the answer or the
    ///        end of the link.
    void setTimeout(int ms);

    /// \brief Whether the reply deletes itself after finished().
    /// \return False unless setAutoDelete(true) was called.
    bool autoDelete() const;
    /// \brief Has the reply call deleteLater() on itself right after finished(); set on a
    /// reply that has finished already, it calls it at once.
    /// \param on Whether it does.
    void setAutoDelete(bool on);

public Q_SLOTS:
    /// \brief Ends the reply now with Outcome::Aborted: finished() comes from inside the
    /// call. No effect once it has finished. The request stays with the client until its
    /// answer comes, which is then dropped, or its link ends.
    void abort();

Q_SIGNALS:
    /// \brief The reply has ended; emitted once, on the reply's thread.
    /// \param outcome How; see Outcome. The reply may be deleted with deleteLater() here.
    void finished(ZORPLKReply::Outcome outcome);

private:
    friend class ZORPLKChatClient;
    friend class ZORPLKReplyPrivate;
    explicit ZORPLKReply(int timeoutMs, QObject *parent);
    Q_DISABLE_COPY(ZORPLKReply)

    std::unique_ptr<ZORPLKReplyPrivate> const d;
};

#endif
