// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKDialogResultMessage.h"

#include "ZORPLKPayload_p.h"

// Builds a one-flag message whose payload is a single character, "1" for true and "0" for false.
ZORToPLKDialogResultMessage::ZORToPLKDialogResultMessage(bool flag)
{
    setPayload(ZORPLKPayload::flag(flag));
    m_category = ZOR4_DialogResult;
}

ZORToPLKDialogResultMessage::~ZORToPLKDialogResultMessage() = default;
