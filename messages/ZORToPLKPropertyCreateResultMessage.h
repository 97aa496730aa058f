// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKPROPERTYCREATERESULTMESSAGE_H
#define ZORTOPLKPROPERTYCREATERESULTMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief Result of creating properties, as text.
///
/// Category ZOR4_PropertyCreateResult (10007). Payload: the text.
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKPropertyCreateResultMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param text The text, carried exactly as given; a ';' in it is not escaped.
    explicit ZORToPLKPropertyCreateResultMessage(const QString &text);
    ~ZORToPLKPropertyCreateResultMessage() override;
};

#endif
