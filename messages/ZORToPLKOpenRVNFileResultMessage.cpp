// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKOpenRVNFileResultMessage.h"

#include "ZORPLKPayload_p.h"

// The text alone becomes the payload, with no fields joined around it, so an empty text gives an
// empty payload.
ZORToPLKOpenRVNFileResultMessage::ZORToPLKOpenRVNFileResultMessage(const QString &text)
{
    setPayload(text);
    m_category = ZOR4_OpenRVNFileResult;
}

ZORToPLKOpenRVNFileResultMessage::~ZORToPLKOpenRVNFileResultMessage() = default;
