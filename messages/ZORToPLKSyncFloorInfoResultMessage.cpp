// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKSyncFloorInfoResultMessage.h"

#include "ZORPLKPayload_p.h"

// Leads with the result code's number and then the text, so InvalidParam with "abc" gives 3;abc;
// the enumerator's name is not sent.
ZORToPLKSyncFloorInfoResultMessage::ZORToPLKSyncFloorInfoResultMessage(
        EnPLKMsgErrorCode code, const QString &text)
{
    setPayload(ZORPLKPayload::fields({ ZORPLKPayload::code(code), text }));
    m_category = ZOR4_SyncFloorInfoResult;
}

ZORToPLKSyncFloorInfoResultMessage::~ZORToPLKSyncFloorInfoResultMessage() = default;
