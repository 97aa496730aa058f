// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKMESSAGE_P_H
#define ZORTOPLKMESSAGE_P_H

#include "ZORToPLKMessage.h"

// The library's view of a message's stored payload: read in place while its packet is
// encoded, where MessageValue() would return a copy of it.
class ZORToPLKMessageAccess
{
public:
    static const std::wstring &payload(const ZORToPLKMessage &message)
    {
        return message.m_strValue;
    }
};

#endif
