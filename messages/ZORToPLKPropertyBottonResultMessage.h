// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKPROPERTYBOTTONRESULTMESSAGE_H
#define ZORTOPLKPROPERTYBOTTONRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief Result of a property button, as text.
///
/// Category ZOR4_PropertyBottonResult (10009). Payload: the text.
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKPropertyBottonResultMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param text The text, carried exactly as given; a ';' in it is not escaped.
    explicit ZORToPLKPropertyBottonResultMessage(const QString &text);
    ~ZORToPLKPropertyBottonResultMessage() override;
};

#endif
