// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKASKEXITMESSAGE_H
#define ZORTOPLKASKEXITMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief The host's exit notice to PLK, carrying one flag.
///
/// Category ZOR4_AskExit (10015). Payload: "1" or "0".
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKAskExitMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param flag The exit flag, written as 1 (true) or 0 (false).
    explicit ZORToPLKAskExitMessage(bool flag);
    ~ZORToPLKAskExitMessage() override;
};

#endif
