// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The UCRT's <time.h> defines struct timespec (C11), which libc++'s threading
// support names; Wine's does not.
#include_next <time.h>

#ifndef ZOR4_SHIM_TIME_H
#define ZOR4_SHIM_TIME_H
struct timespec
{
    time_t tv_sec;
    long tv_nsec;
};
#endif
