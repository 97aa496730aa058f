// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKSyncFloorSettingMessage.h"

#include "ZORPLKPayload_p.h"

// Carries the settings text as one unsplit payload; just the category distinguishes it from other
// messages that hold plain text.
ZORToPLKSyncFloorSettingMessage::ZORToPLKSyncFloorSettingMessage(const QString &text)
{
    setPayload(text);
    m_category = ZOR4_SyncFloorSetting;
}

ZORToPLKSyncFloorSettingMessage::~ZORToPLKSyncFloorSettingMessage() = default;
