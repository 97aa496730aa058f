// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKPROPERTYSYNCRESULTMESSAGE_H
#define ZORTOPLKPROPERTYSYNCRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief Result of synchronising properties, as text.
///
/// Category ZOR4_PropertySyncResult (10008). Payload: the text.
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKPropertySyncResultMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param text The text, carried exactly as given; a ';' in it is not escaped.
    explicit ZORToPLKPropertySyncResultMessage(const QString &text);
    ~ZORToPLKPropertySyncResultMessage() override;
};

#endif
