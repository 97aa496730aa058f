// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKIMPORTFULLDATARESULTMESSAGE_H
#define ZORTOPLKIMPORTFULLDATARESULTMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief Result of a full data import, as text.
///
/// Category ZOR4_ImportFullDataResult (10029). Payload: the text.
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKImportFullDataResultMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param text The text, carried exactly as given; a ';' in it is not escaped.
    explicit ZORToPLKImportFullDataResultMessage(const QString &text);
    ~ZORToPLKImportFullDataResultMessage() override;
};

#endif
