// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKErrorResultMessage.h"

#include "ZORPLKPayload_p.h"

// Builds a text-only message; unlike the result messages with a code, its payload has no number
// first.
ZORToPLKErrorResultMessage::ZORToPLKErrorResultMessage(const QString &text)
{
    setPayload(text);
    m_category = ZOR4_ErrorResult;
}

ZORToPLKErrorResultMessage::~ZORToPLKErrorResultMessage() = default;
