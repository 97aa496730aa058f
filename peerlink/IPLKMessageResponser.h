// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef IPLKMESSAGERESPONSER_H
#define IPLKMESSAGERESPONSER_H

#include "zor4socket_export.h"

#include <QtGlobal>

/// \brief The base of host objects that answer a request of PLK.
///
/// It keeps the id of that request, which the answer must carry: set it with
/// ZORToPLKMessage::SetMessageId() and send the answer without an acceptor. The library
/// never calls SendResponse().
///
/// Frozen within a major version on purpose: it holds the request id and nothing else,
/// and hosts derive from it, so a field or a virtual added would change their classes.
class ZOR4SOCKET_EXPORT IPLKMessageResponser
{
public:
    /// \brief Builds a responder for PLK's request \a requestId.
    /// \param requestId The id that IPLKMessageAcceptor::Accept() got with the request.
    explicit IPLKMessageResponser(quint64 requestId);
    IPLKMessageResponser(const IPLKMessageResponser &) = default;
    IPLKMessageResponser &operator=(const IPLKMessageResponser &) = default;
    virtual ~IPLKMessageResponser();

    /// \brief Sends the answer; the host calls it, on the chat client's thread or as
    /// ZORPLKChatClient::sendMessageToPLK() allows.
    virtual void SendResponse() = 0;

protected:
    /// \brief The id the answer must carry.
    /// \return The id given to the constructor.
    quint64 RequestId() const { return m_requestId; }

private:
    quint64 m_requestId;
};

#endif
