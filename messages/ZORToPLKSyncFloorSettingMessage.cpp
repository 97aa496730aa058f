/*
 * Hands floor settings over as one opaque text, whose inner format is left entirely to the caller.
 */
#include "ZORToPLKSyncFloorSettingMessage.h"

#include "ZORPLKPayload.h"

ZORToPLKSyncFloorSettingMessage::ZORToPLKSyncFloorSettingMessage(const QString &text)
{
    setPayload(text);
    m_category = ZOR4_SyncFloorSetting;
}

ZORToPLKSyncFloorSettingMessage::~ZORToPLKSyncFloorSettingMessage() = default;
