// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKPropertySyncResultMessage.h"

#include "ZORPLKPayload_p.h"

// The text is the entire payload and no result code precedes it, so success or failure must show
// in the text.
ZORToPLKPropertySyncResultMessage::ZORToPLKPropertySyncResultMessage(const QString &text)
{
    setPayload(text);
    m_category = ZOR4_PropertySyncResult;
}

ZORToPLKPropertySyncResultMessage::~ZORToPLKPropertySyncResultMessage() = default;
