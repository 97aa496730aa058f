// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKSHOWFLOORSETTINGRESULTMESSAGE_H
#define ZORTOPLKSHOWFLOORSETTINGRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief Result of showing the floor settings: code and text.
///
/// Category ZOR4_ShowFloorSettingResult (10024). Payload: code;text.
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKShowFloorSettingResultMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param code The result code, written as its number (any value, named or not).
    /// \param text The text, carried exactly as given; a ';' in it is not escaped.
    ZORToPLKShowFloorSettingResultMessage(EnPLKMsgErrorCode code, const QString &text);
    ~ZORToPLKShowFloorSettingResultMessage() override;
};

#endif
