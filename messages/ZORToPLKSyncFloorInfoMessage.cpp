// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKSyncFloorInfoMessage.h"

#include "ZORPLKPayload_p.h"

// Writes the number in decimal as the first field and the text as the second, so 3 with "abc"
// gives 3;abc.
ZORToPLKSyncFloorInfoMessage::ZORToPLKSyncFloorInfoMessage(int number, const QString &text)
{
    setPayload(ZORPLKPayload::fields({ ZORPLKPayload::number(number), text }));
    m_category = ZOR4_SyncFloorInfo;
}

ZORToPLKSyncFloorInfoMessage::~ZORToPLKSyncFloorInfoMessage() = default;
