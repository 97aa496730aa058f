/*
 * Returns the outcome of a floor settings synchronisation as text alone, so any status must be
 * inside that text.
 */
#include "ZORToPLKSyncFloorSettingResultMessage.h"

#include "ZORPLKPayload.h"

ZORToPLKSyncFloorSettingResultMessage::ZORToPLKSyncFloorSettingResultMessage(const QString &text)
{
    setPayload(text);
    m_category = ZOR4_SyncFloorSettingResult;
}

ZORToPLKSyncFloorSettingResultMessage::~ZORToPLKSyncFloorSettingResultMessage() = default;
