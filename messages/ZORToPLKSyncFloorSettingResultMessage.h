// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKSYNCFLOORSETTINGRESULTMESSAGE_H
#define ZORTOPLKSYNCFLOORSETTINGRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief Result of synchronising floor settings, as text.
///
/// Category ZOR4_SyncFloorSettingResult (10034). Payload: the text.
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKSyncFloorSettingResultMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param text The text, carried exactly as given; a ';' in it is not escaped.
    explicit ZORToPLKSyncFloorSettingResultMessage(const QString &text);
    ~ZORToPLKSyncFloorSettingResultMessage() override;
};

#endif
