// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKProgressResultMessage.h"

#include "ZORPLKPayload_p.h"

// Converts the text to a wide string held by the message, so the caller's QString need not outlive
// it.
ZORToPLKProgressResultMessage::ZORToPLKProgressResultMessage(const QString &text)
{
    setPayload(text);
    m_category = ZOR4_ProgressResult;
}

ZORToPLKProgressResultMessage::~ZORToPLKProgressResultMessage() = default;
