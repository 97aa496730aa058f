// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKPROGRESSRESULTMESSAGE_H
#define ZORTOPLKPROGRESSRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief Result of an operation that reported progress, as text.
///
/// Category ZOR4_ProgressResult (10003). Payload: the text.
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKProgressResultMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param text The text, carried exactly as given; a ';' in it is not escaped.
    explicit ZORToPLKProgressResultMessage(const QString &text);
    ~ZORToPLKProgressResultMessage() override;
};

#endif
