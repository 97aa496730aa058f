/*
 * Reports how floor data synchronisation went; its first field is a result code, where the floor
 * data message itself has a plain number.
 */
#include "ZORToPLKSyncFloorInfoResultMessage.h"

#include "ZORPLKPayload.h"

ZORToPLKSyncFloorInfoResultMessage::ZORToPLKSyncFloorInfoResultMessage(
        EnPLKMsgErrorCode code, const QString &text)
{
    setPayload(ZORPLKPayload::fields({ ZORPLKPayload::code(code), text }));
    m_category = ZOR4_SyncFloorInfoResult;
}

ZORToPLKSyncFloorInfoResultMessage::~ZORToPLKSyncFloorInfoResultMessage() = default;
