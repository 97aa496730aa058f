// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKCALCSELECTELEMETSRESULTMESSAGE_H
#define ZORTOPLKCALCSELECTELEMETSRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief Result of a calculation over the selected elements: code and text.
///
/// Category ZOR4_CalcSelectElemetsResult (10012). Payload: code;text.
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKCalcSelectElemetsResultMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param code The result code, written as its number (any value, named or not).
    /// \param text The text, carried exactly as given; a ';' in it is not escaped.
    ZORToPLKCalcSelectElemetsResultMessage(EnPLKMsgErrorCode code, const QString &text);
    ~ZORToPLKCalcSelectElemetsResultMessage() override;
};

#endif
