// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKGATHERCALCRESULTMESSAGE_H
#define ZORTOPLKGATHERCALCRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

/// \brief Result of a gather calculation: code and text.
///
/// Category ZOR4_GatherCalcResult (10004). Payload: code;text.
/// \sa ZORPLKChatClient::sendMessageToPLK()
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKGatherCalcResultMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message, with id 0 until ZORToPLKMessage::SetMessageId().
    /// \param code The result code, written as its number (any value, named or not).
    /// \param text The text, carried exactly as given; a ';' in it is not escaped.
    ZORToPLKGatherCalcResultMessage(EnPLKMsgErrorCode code, const QString &text);
    ~ZORToPLKGatherCalcResultMessage() override;
};

#endif
