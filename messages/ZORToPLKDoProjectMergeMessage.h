// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKDOPROJECTMERGEMESSAGE_H
#define ZORTOPLKDOPROJECTMERGEMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief Asks PLK to merge a project; the text describes what to merge.
///
/// Category ZOR4_DoProjectMerge (10037). Payload: the text.
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKDoProjectMergeMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param text The text, carried exactly as given; a ';' in it is not escaped.
    explicit ZORToPLKDoProjectMergeMessage(const QString &text);
    ~ZORToPLKDoProjectMergeMessage() override;
};

#endif
