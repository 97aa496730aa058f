// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKERRORRESULTMESSAGE_H
#define ZORTOPLKERRORRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief An error report in free text.
///
/// Category ZOR4_ErrorResult (99999). Payload: the text.
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKErrorResultMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param text The text, carried exactly as given; a ';' in it is not escaped.
    explicit ZORToPLKErrorResultMessage(const QString &text);
    ~ZORToPLKErrorResultMessage() override;
};

#endif
