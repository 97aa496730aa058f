// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKSyncProjectInfoMessage.h"

#include "ZORPLKPayload_p.h"

// Sends the project text behind a numeric code, so a successful message with the text "abc" has
// the payload 0;abc.
ZORToPLKSyncProjectInfoMessage::ZORToPLKSyncProjectInfoMessage(
        EnPLKMsgErrorCode code, const QString &text)
{
    setPayload(ZORPLKPayload::fields({ ZORPLKPayload::code(code), text }));
    m_category = ZOR4_SyncProjectInfo;
}

ZORToPLKSyncProjectInfoMessage::~ZORToPLKSyncProjectInfoMessage() = default;
