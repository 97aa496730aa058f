// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKSYNCFLOORSETTINGMESSAGE_H
#define ZORTOPLKSYNCFLOORSETTINGMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief Floor settings for PLK, as text.
///
/// Category ZOR4_SyncFloorSetting (10033). Payload: the text.
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKSyncFloorSettingMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param text The text, carried exactly as given; a ';' in it is not escaped.
    explicit ZORToPLKSyncFloorSettingMessage(const QString &text);
    ~ZORToPLKSyncFloorSettingMessage() override;
};

#endif
