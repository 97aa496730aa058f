// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKSyncFloorSettingResultMessage.h"

#include "ZORPLKPayload_p.h"

// Stores the text as the sole payload content; unlike the floor info result, it has no separate
// field for a code.
ZORToPLKSyncFloorSettingResultMessage::ZORToPLKSyncFloorSettingResultMessage(const QString &text)
{
    setPayload(text);
    m_category = ZOR4_SyncFloorSettingResult;
}

ZORToPLKSyncFloorSettingResultMessage::~ZORToPLKSyncFloorSettingResultMessage() = default;
