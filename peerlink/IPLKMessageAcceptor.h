// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef IPLKMESSAGEACCEPTOR_H
#define IPLKMESSAGEACCEPTOR_H

#include "zor4socket_export.h"

#include <QObject>

class IPLKMessageParam;
class QString;

/// \brief The receiver of one line from PLK: either the answer to a request of the
/// host, or a line that a creator registered for its category was asked to handle.
///
/// An acceptor given with a request also hears when no answer can come: RequestLost()
/// is called in place of Accept(). It is held by the client until its answer comes or
/// the link ends, longer than the send: one that points at a window holds a QPointer
/// and checks it. A handler for PLK's requests answers with a message whose id it sets
/// (ZORToPLKMessage::SetMessageId()) to the id it got.
///
/// An interface without data: its layout is its virtual table, frozen within a major
/// version. New behaviour comes as new classes, never as new virtuals here.
/// \sa PLKMessageAcceptor, the ready-made acceptor that waits for an answer.
class ZOR4SOCKET_EXPORT IPLKMessageAcceptor
{
    Q_GADGET
public:
    /// \brief Why a request of the host will get no answer, as RequestLost() tells it.
    ///
    /// More reasons may be added; treat any other as a lost request too.
    enum class LostReason {
        /// No answer can come: the line did not go out (no link, a line too long for a
        /// packet, or its bound connection ended), or it answered PLK.
        NotSent,
        LinkEnded, ///< The link it went out on ended before its answer came.
    };
    Q_ENUM(LostReason)

    /// \brief Builds an acceptor.
    /// \param param What its creator handed over; not kept by this base.
    explicit IPLKMessageAcceptor(IPLKMessageParam *param = nullptr);
    IPLKMessageAcceptor(const IPLKMessageAcceptor &) = default;
    IPLKMessageAcceptor &operator=(const IPLKMessageAcceptor &) = default;
    virtual ~IPLKMessageAcceptor();

    /// \brief Takes one line of PLK, at most once for the answer to a request.
    ///
    /// Called on the chat client's thread, also for an acceptor given with a send from
    /// another thread, while that thread runs an event loop. An answer is routed by id
    /// alone: its category is not looked at.
    /// \param payload The line's last field, unchanged (unpaired surrogates included).
    /// \param id The request id for an answer or a PLK request, 0 for a notification.
    virtual void Accept(const QString &payload, quint64 id) = 0;

    /// \brief A send with this acceptor is under way on the chat client's thread, its line
    /// about to be written: Accept() or RequestLost() follows.
    ///
    /// Does nothing unless overridden.
    /// \param id The id the line goes out under; 0 when the message answers a request of
    ///        PLK: no answer comes to that, and RequestLost() with LostReason::NotSent and
    ///        id 0 follows at once.
    virtual void RequestSent(quint64 id);
    /// \brief The request of that id will not be answered; told once per request.
    ///
    /// Its line did not go out (LostReason::NotSent, from inside the send: no link, an
    /// attempt still running, a line too long, or a connection that has ended), or the
    /// link it went out on ended first (LostReason::LinkEnded, where the link ended, before
    /// that ending's stopApp()). Called on the chat client's thread, also for an acceptor
    /// sent from another thread. After LinkEnded the client lets go of the acceptor; after
    /// NotSent it keeps it registered until the link ends, as it keeps every acceptor, so
    /// that a line from PLK with that id and flag 0 would still reach Accept(). Does
    /// nothing unless overridden.
    /// \param reason Why.
    /// \param id The request's id; 0 for a message that answered PLK.
    virtual void RequestLost(LostReason reason, quint64 id);
    /// \brief A send from another thread has taken this acceptor, or has reached the chat
    /// client's thread: for an acceptor that waits for its request meanwhile.
    ///
    /// Does nothing unless overridden.
    /// \param arrived False when the send took it (called on the sending thread); true
    ///        when it reached the chat client's thread (called there, just before
    ///        RequestSent()).
    virtual void RequestInTransit(bool arrived);
};

#endif
