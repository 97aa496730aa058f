// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKProMegerMessage.h"

#include "ZORPLKPayload_p.h"

// Writes both flags as digits in argument order, which alone tells them apart: true then false
// gives 1;0.
ZORToPLKProMegerMessage::ZORToPLKProMegerMessage(bool flag1, bool flag2)
{
    setPayload(ZORPLKPayload::fields({ ZORPLKPayload::flag(flag1), ZORPLKPayload::flag(flag2) }));
    m_category = ZOR4_ProMeger;
}

ZORToPLKProMegerMessage::~ZORToPLKProMegerMessage() = default;
