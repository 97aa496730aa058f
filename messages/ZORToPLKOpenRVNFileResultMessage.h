// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKOPENRVNFILERESULTMESSAGE_H
#define ZORTOPLKOPENRVNFILERESULTMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief Result of opening a file, as text.
///
/// Category ZOR4_OpenRVNFileResult (10011). Payload: the text.
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKOpenRVNFileResultMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param text The text, carried exactly as given; a ';' in it is not escaped.
    explicit ZORToPLKOpenRVNFileResultMessage(const QString &text);
    ~ZORToPLKOpenRVNFileResultMessage() override;
};

#endif
