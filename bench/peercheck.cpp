// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The connect time of the library with the peer check in its default mode against the
// check turned off: start() until the link is up, then stop(), the two kinds taking
// turns against one listening peer, so that the load of the machine touches both alike.

#include "BenchCases.h"
#include "BenchPeer.h"
#include "BenchSamples.h"

#include "ZORPLKChatClient.h"

#include <benchmark/benchmark.h>

namespace {

using PeerCheck = ZORPLKChatClient::PeerCheck;

void connects(benchmark::State &state)
{
    BenchPeer peer(BenchPeer::Mode::Echo);
    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    const auto connectOnce = [&](PeerCheck check, std::vector<double> *samples) {
        client.setPeerCheck(check);
        const BenchClock::time_point start = BenchClock::now();
        client.start(peer.port());
        if (samples)
            samples->push_back(nsSince(start));
        const bool up = client.isConnect();
        client.stop();
        return up;
    };
    for (int i = 0; i < 20; ++i) { // warm the caches up
        if (!connectOnce(PeerCheck::Off, nullptr)
            || !connectOnce(PeerCheck::RefuseOtherUser, nullptr)) {
            state.SkipWithError("cannot connect to the peer");
            return;
        }
    }
    std::vector<double> checked, unchecked;
    for (auto _ : state) {
        const bool ok = connectOnce(PeerCheck::RefuseOtherUser, &checked)
            && connectOnce(PeerCheck::Off, &unchecked);
        if (!ok) {
            state.SkipWithError("a connect failed");
            break;
        }
    }
    client.setPeerCheck(PeerCheck::RefuseOtherUser);
    state.counters["checked_p50"] = percentile(checked, 0.5);
    state.counters["unchecked_p50"] = percentile(unchecked, 0.5);
    state.counters["checked_p99"] = percentile(checked, 0.99);
    state.counters["unchecked_p99"] = percentile(unchecked, 0.99);
}

} // namespace

void registerPeerCheckCases(const BenchOptions &options)
{
    // Each connect leaves a closed connection in TIME_WAIT for a minute: a few
    // thousand stay well inside the range of ephemeral ports.
    benchmark::RegisterBenchmark("peercheck", connects)
        ->Iterations(options.quick ? 50 : 3000)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
}

void addPeerCheckRows(const BenchReporter &results, BenchTable &table)
{
    const std::optional<BenchResult> r = results.result("peercheck");
    if (!r) {
        table.addMissing("connect/peer-check", "the benchmark did not run");
        return;
    }
    const auto us = [&](const char *counter) { return r->counters.at(counter) / 1e3; };
    // The check is one netlink request (a table read on Windows), some 6 us on a 42 us
    // connect: about 1.18 here. A connect happens once per PLK start, so the target is
    // what that costs, not a cache of owners that would make the check weaker or stale.
    table.addCost(
        "connect/median/peer-check-vs-off", us("checked_p50"), "us", us("unchecked_p50"), 1.25);
    table.addCost("connect/p99/peer-check-vs-off", us("checked_p99"), "us", us("unchecked_p99"));
}
