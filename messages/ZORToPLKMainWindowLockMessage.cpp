// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKMainWindowLockMessage.h"

#include "ZORPLKPayload_p.h"

// Turns the lock state into a single digit, so true travels as "1" and false as "0", with no
// separator.
ZORToPLKMainWindowLockMessage::ZORToPLKMainWindowLockMessage(bool flag)
{
    setPayload(ZORPLKPayload::flag(flag));
    m_category = ZOR4_MainWindowLock;
}

ZORToPLKMainWindowLockMessage::~ZORToPLKMainWindowLockMessage() = default;
