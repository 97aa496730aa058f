// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKPROMEGERMESSAGE_H
#define ZORTOPLKPROMEGERMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief Two flags about a project merge.
///
/// Category ZOR4_ProMeger (10036). Payload: flag1;flag2.
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKProMegerMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param flag1 The first flag, written as 1 (true) or 0 (false).
    /// \param flag2 The second flag, written as 1 (true) or 0 (false).
    ZORToPLKProMegerMessage(bool flag1, bool flag2);
    ~ZORToPLKProMegerMessage() override;
};

#endif
