// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKGatherCalcResultMessage.h"

#include "ZORPLKPayload_p.h"

// Builds a two-field message from a code and a text; the separator stays even without text, so
// Successful with "" gives "0;".
ZORToPLKGatherCalcResultMessage::ZORToPLKGatherCalcResultMessage(
        EnPLKMsgErrorCode code, const QString &text)
{
    setPayload(ZORPLKPayload::fields({ ZORPLKPayload::code(code), text }));
    m_category = ZOR4_GatherCalcResult;
}

ZORToPLKGatherCalcResultMessage::~ZORToPLKGatherCalcResultMessage() = default;
