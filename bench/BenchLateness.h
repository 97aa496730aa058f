// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef BENCHLATENESS_H
#define BENCHLATENESS_H

#include <functional>

// How late a 1 ms repeating timer on the calling thread fires: the 99th percentile and
// the worst of its ticks, in ms past their due time.
struct Lateness
{
    double p99Ms = 0;
    double worstMs = 0;
    bool complete = false;
};

// Runs the event loop with the 1 ms timer until `done` has held for 100 ms (and at
// least `minMs` have passed), or 60 s; complete tells which.
Lateness recordTicks(const std::function<bool()> &done, int minMs);

#endif
