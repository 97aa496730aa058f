// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKMAINWINDOWLOCKMESSAGE_H
#define ZORTOPLKMAINWINDOWLOCKMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief Whether the host's main window is locked.
///
/// Category ZOR4_MainWindowLock (10022). Payload: "1" or "0".
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKMainWindowLockMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param flag Whether the main window is locked, written as 1 (true) or 0 (false).
    explicit ZORToPLKMainWindowLockMessage(bool flag);
    ~ZORToPLKMainWindowLockMessage() override;
};

#endif
