#ifndef IPLKMESSAGEACCEPTOR_H
#define IPLKMESSAGEACCEPTOR_H

#include "zor4socket_export.h"

#include <QtGlobal>

class IPLKMessageParam;
class QString;

/// \brief The receiver of one line from PLK: either the answer to a request of the
/// host, or a line that a creator registered for its category was asked to handle.
///
/// An acceptor given to ZORPLKChatClient::sendMessageToPLK() is held by the client
/// until its answer comes or the link ends, longer than the call: one that points at a
/// window holds a QPointer and checks it. A handler for PLK's requests answers with a
/// message whose id it sets (ZORToPLKMessage::SetMessageId()) to the id it got.
/// \sa PLKMessageAcceptor, the ready-made acceptor that waits for an answer.
class ZOR4SOCKET_EXPORT IPLKMessageAcceptor
{
public:
    /// \brief Builds an acceptor.
    /// \param param What its creator handed over; not kept by this base.
    explicit IPLKMessageAcceptor(IPLKMessageParam *param = nullptr);
    /// \brief Copies the acceptor.
    IPLKMessageAcceptor(const IPLKMessageAcceptor &) = default;
    /// \brief Copies the acceptor.
    /// \return This acceptor.
    IPLKMessageAcceptor &operator=(const IPLKMessageAcceptor &) = default;
    /// \brief Destroys the acceptor.
    virtual ~IPLKMessageAcceptor();

    /// \brief Takes one line of PLK, at most once for the answer to a request.
    ///
    /// Called on the chat client's thread, also for an acceptor given with a send from
    /// another thread, while that thread runs an event loop. An answer is routed by id
    /// alone: its category is not looked at. When the link ends before the answer
    /// came, the acceptor is released without a call.
    /// \param payload The line's last field, unchanged (unpaired surrogates included).
    /// \param id The request id for an answer or a PLK request, 0 for a notification.
    virtual void Accept(const QString &payload, quint64 id) = 0;
};

#endif
