// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef BENCHOPTIONS_H
#define BENCHOPTIONS_H

#include <QtGlobal>

#include <vector>

// How much each case does. The quick mode runs every case briefly, so that the
// benchmarks keep building and running in the test suite, also under the sanitizers.
struct BenchOptions
{
    bool quick = false;
    int roundTrips = 20000; // per kind, interleaved
    std::vector<int> burstSizes { 10000, 100000, 1000000 };
    // The codec case decodes the bytes of the largest burst, from memory rather than
    // from a cache: a buffer held in a cache would measure the cache, not the decoder.
    int codecPackets = 1000000;
    int memoryBurst = 1000000;
    qint64 garbageBytes = qint64(256) << 20;
    qint64 garbageBaselineBytes = qint64(64) << 20;
    int largeChars = 10 << 20; // of the large message sent and received
    double minTime = 0.5; // seconds per timed case
    int repetitions = 3; // of each case but the round trip; the fastest counts

    static BenchOptions quickOptions()
    {
        BenchOptions o;
        o.quick = true;
        o.roundTrips = 200;
        o.burstSizes = { 1000, 10000, 50000 };
        o.codecPackets = 10000;
        o.memoryBurst = 50000;
        o.garbageBytes = qint64(16) << 20;
        o.garbageBaselineBytes = qint64(4) << 20;
        o.largeChars = 1 << 20;
        o.minTime = 0.01;
        o.repetitions = 1;
        return o;
    }
};

#endif
