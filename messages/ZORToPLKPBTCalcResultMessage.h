// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKPBTCALCRESULTMESSAGE_H
#define ZORTOPLKPBTCALCRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief Result of a PBT calculation: code and two texts.
///
/// Category ZOR4_PBTCalcResult (10019). Payload: code;text1;text2.
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKPBTCalcResultMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param code The result code, written as its number (any value, named or not).
    /// \param text1 The first text, carried exactly as given.
    /// \param text2 The second text, carried exactly as given.
    ZORToPLKPBTCalcResultMessage(
            EnPLKMsgErrorCode code, const QString &text1, const QString &text2);
    ~ZORToPLKPBTCalcResultMessage() override;
};

#endif
