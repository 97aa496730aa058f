// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKPropertyCreateResultMessage.h"

#include "ZORPLKPayload_p.h"

// Fills the inherited payload and category in the body, because a derived constructor cannot
// initialise base members in its initialiser list.
ZORToPLKPropertyCreateResultMessage::ZORToPLKPropertyCreateResultMessage(const QString &text)
{
    setPayload(text);
    m_category = ZOR4_PropertyCreateResult;
}

ZORToPLKPropertyCreateResultMessage::~ZORToPLKPropertyCreateResultMessage() = default;
