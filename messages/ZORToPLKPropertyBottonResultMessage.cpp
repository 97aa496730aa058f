// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKPropertyBottonResultMessage.h"

#include "ZORPLKPayload_p.h"

// Passes the text straight to setPayload() without joining fields, so whatever structure it has is
// the caller's to supply.
ZORToPLKPropertyBottonResultMessage::ZORToPLKPropertyBottonResultMessage(const QString &text)
{
    setPayload(text);
    m_category = ZOR4_PropertyBottonResult;
}

ZORToPLKPropertyBottonResultMessage::~ZORToPLKPropertyBottonResultMessage() = default;
