// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKSELECTIONRESULTMESSAGE_H
#define ZORTOPLKSELECTIONRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief Whether a selection that PLK asked for was made.
///
/// Category ZOR4_SelectionResult (10013). Payload: "1" or "0".
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKSelectionResultMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param flag Whether the selection was made, written as 1 (true) or 0 (false).
    explicit ZORToPLKSelectionResultMessage(bool flag);
    ~ZORToPLKSelectionResultMessage() override;
};

#endif
