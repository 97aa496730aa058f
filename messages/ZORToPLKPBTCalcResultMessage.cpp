// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKPBTCalcResultMessage.h"

#include "ZORPLKPayload_p.h"

// Joins the code's number and both texts in argument order, so Successful with "a" and "b" gives
// the payload 0;a;b.
ZORToPLKPBTCalcResultMessage::ZORToPLKPBTCalcResultMessage(
        EnPLKMsgErrorCode code, const QString &text1, const QString &text2)
{
    setPayload(ZORPLKPayload::fields({ ZORPLKPayload::code(code), text1, text2 }));
    m_category = ZOR4_PBTCalcResult;
}

ZORToPLKPBTCalcResultMessage::~ZORToPLKPBTCalcResultMessage() = default;
