// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKRESTOREZORPROJECTMESSAGE_H
#define ZORTOPLKRESTOREZORPROJECTMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief Result of restoring a project: code and text.
///
/// Category ZOR4_RestoreZORProject (10023). Payload: code;text.
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKRestoreZORProjectMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param code The result code, written as its number (any value, named or not).
    /// \param text The text, carried exactly as given; a ';' in it is not escaped.
    ZORToPLKRestoreZORProjectMessage(EnPLKMsgErrorCode code, const QString &text);
    ~ZORToPLKRestoreZORProjectMessage() override;
};

#endif
