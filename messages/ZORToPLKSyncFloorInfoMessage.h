// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKSYNCFLOORINFOMESSAGE_H
#define ZORTOPLKSYNCFLOORINFOMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief Floor data for PLK: a number and a text.
///
/// Category ZOR4_SyncFloorInfo (26). Payload: number;text.
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKSyncFloorInfoMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param number The number, in decimal.
    /// \param text The text, carried exactly as given; a ';' in it is not escaped.
    ZORToPLKSyncFloorInfoMessage(int number, const QString &text);
    ~ZORToPLKSyncFloorInfoMessage() override;
};

#endif
