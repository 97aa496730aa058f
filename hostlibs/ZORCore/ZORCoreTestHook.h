// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// a stand-in of the host's closed library, for tests
#ifndef ZORCORETESTHOOK_H
#define ZORCORETESTHOOK_H

#include "zorcore_export.h"

// For tests only, never installed: how often each edition query was made, so that a
// test can tell that a caller made no query or asked in the expected order.
struct ZORCoreQueryCounts
{
    int standard = 0;
    int professional = 0;
};

ZORCORE_EXPORT ZORCoreQueryCounts zorCoreQueryCounts();
ZORCORE_EXPORT void zorCoreResetQueryCounts();

#endif
