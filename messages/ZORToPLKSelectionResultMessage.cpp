// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKSelectionResultMessage.h"

#include "ZORPLKPayload_p.h"

// Reduces the outcome to one digit, "1" for made and "0" for not made, with no reason or code
// alongside.
ZORToPLKSelectionResultMessage::ZORToPLKSelectionResultMessage(bool flag)
{
    setPayload(ZORPLKPayload::flag(flag));
    m_category = ZOR4_SelectionResult;
}

ZORToPLKSelectionResultMessage::~ZORToPLKSelectionResultMessage() = default;
