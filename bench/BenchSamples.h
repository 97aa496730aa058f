// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef BENCHSAMPLES_H
#define BENCHSAMPLES_H

#include <algorithm>
#include <chrono>
#include <vector>

// Timed samples of the cases that measure one operation at a time.
using BenchClock = std::chrono::steady_clock;

// The samples are taken by value because nth_element() reorders them.
inline double percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0;
    // With 5 samples, 0.5 gives index 2; 1.0 would give 5 and is held at 4.
    const size_t index = std::min(samples.size() - 1, size_t(fraction * double(samples.size())));
    std::nth_element(samples.begin(), samples.begin() + long(index), samples.end());
    return samples[index];
}

inline double nsSince(BenchClock::time_point start)
{
    return double(
        std::chrono::duration_cast<std::chrono::nanoseconds>(BenchClock::now() - start).count());
}

#endif
