// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef FAULTREQUEST_H
#define FAULTREQUEST_H

#include "ZORToPLKMessage.h"

// A request the fault tests send: any category, any payload.
class FaultRequest : public ZORToPLKMessage
{
public:
    explicit FaultRequest(const QString &payload, int category = 10015)
    {
        m_category = EnMessageFromZOR4Category(category);
        setPayload(payload);
    }
};

#endif
