// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKSYNCPROJECTINFOMESSAGE_H
#define ZORTOPLKSYNCPROJECTINFOMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief Project data for PLK: code and text.
///
/// Category ZOR4_SyncProjectInfo (10021). Payload: code;text.
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKSyncProjectInfoMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param code The result code, written as its number (any value, named or not).
    /// \param text The text, carried exactly as given; a ';' in it is not escaped.
    ZORToPLKSyncProjectInfoMessage(EnPLKMsgErrorCode code, const QString &text);
    ~ZORToPLKSyncProjectInfoMessage() override;
};

#endif
