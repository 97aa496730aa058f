// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKShowFloorSettingResultMessage.h"

#include "ZORPLKPayload_p.h"

// Joins the code, as its number, and the text into two fields, so FileNotExist with "abc" gives
// the payload 9;abc.
ZORToPLKShowFloorSettingResultMessage::ZORToPLKShowFloorSettingResultMessage(
        EnPLKMsgErrorCode code, const QString &text)
{
    setPayload(ZORPLKPayload::fields({ ZORPLKPayload::code(code), text }));
    m_category = ZOR4_ShowFloorSettingResult;
}

ZORToPLKShowFloorSettingResultMessage::~ZORToPLKShowFloorSettingResultMessage() = default;
