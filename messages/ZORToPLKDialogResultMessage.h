// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKDIALOGRESULTMESSAGE_H
#define ZORTOPLKDIALOGRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief How a dialog that PLK asked for was closed, as a flag.
///
/// Category ZOR4_DialogResult (10020). Payload: "1" or "0".
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKDialogResultMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param flag Whether the dialog was accepted, written as 1 (true) or 0 (false).
    explicit ZORToPLKDialogResultMessage(bool flag);
    ~ZORToPLKDialogResultMessage() override;
};

#endif
