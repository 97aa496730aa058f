// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKCalcSelectElemetsResultMessage.h"

#include "ZORPLKPayload_p.h"

// Builds a two-field message from a code and a text: UserCancel with "a;b" gives "1;a;b", so only
// the first ";" surely separates fields.
ZORToPLKCalcSelectElemetsResultMessage::ZORToPLKCalcSelectElemetsResultMessage(
        EnPLKMsgErrorCode code, const QString &text)
{
    setPayload(ZORPLKPayload::fields({ ZORPLKPayload::code(code), text }));
    m_category = ZOR4_CalcSelectElemetsResult;
}

ZORToPLKCalcSelectElemetsResultMessage::~ZORToPLKCalcSelectElemetsResultMessage() = default;
