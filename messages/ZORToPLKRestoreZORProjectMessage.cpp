// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKRestoreZORProjectMessage.h"

#include "ZORPLKPayload_p.h"

// Puts the numeric code ahead of the text as the first field, so UserCancel with "abc" gives the
// payload 1;abc.
ZORToPLKRestoreZORProjectMessage::ZORToPLKRestoreZORProjectMessage(
        EnPLKMsgErrorCode code, const QString &text)
{
    setPayload(ZORPLKPayload::fields({ ZORPLKPayload::code(code), text }));
    m_category = ZOR4_RestoreZORProject;
}

ZORToPLKRestoreZORProjectMessage::~ZORToPLKRestoreZORProjectMessage() = default;
