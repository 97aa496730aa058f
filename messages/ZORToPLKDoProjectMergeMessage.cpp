// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKDoProjectMergeMessage.h"

#include "ZORPLKPayload_p.h"

// Builds a message whose payload is the given text alone, with no code or separator in front.
ZORToPLKDoProjectMergeMessage::ZORToPLKDoProjectMergeMessage(const QString &text)
{
    setPayload(text);
    m_category = ZOR4_DoProjectMerge;
}

ZORToPLKDoProjectMergeMessage::~ZORToPLKDoProjectMergeMessage() = default;
