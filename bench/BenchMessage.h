// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef BENCHMESSAGE_H
#define BENCHMESSAGE_H

#include "ZORToPLKMessage.h"

// An outbound message of any category and payload, for the benchmarks.
class BenchMessage : public ZORToPLKMessage
{
public:
    BenchMessage(EnMessageFromZOR4Category category, const QString &payload)
    {
        m_category = category;
        setPayload(payload);
    }
};

#endif
