// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKAskExitMessage.h"

#include "ZORPLKPayload_p.h"

// Builds a one-flag message: the flag's text becomes the whole payload, then the category is set.
ZORToPLKAskExitMessage::ZORToPLKAskExitMessage(bool flag)
{
    setPayload(ZORPLKPayload::flag(flag));
    m_category = ZOR4_AskExit;
}

ZORToPLKAskExitMessage::~ZORToPLKAskExitMessage() = default;
