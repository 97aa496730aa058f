// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKImportFullDataResultMessage.h"

#include "ZORPLKPayload_p.h"

// Stores the import result text unsplit as the whole payload, then replaces the base's category 0
// with this message's own.
ZORToPLKImportFullDataResultMessage::ZORToPLKImportFullDataResultMessage(const QString &text)
{
    setPayload(text);
    m_category = ZOR4_ImportFullDataResult;
}

ZORToPLKImportFullDataResultMessage::~ZORToPLKImportFullDataResultMessage() = default;
