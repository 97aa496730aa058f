// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "BenchReporter.h"

#include <iostream>

BenchReporter::BenchReporter() : benchmark::ConsoleReporter(OO_Tabular)
{
    SetOutputStream(&std::cerr);
    SetErrorStream(&std::cerr);
}

void BenchReporter::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        if (run.run_type != Run::RT_Iteration)
            continue;
        // The registered name, without the suffixes that options add to it.
        const std::string name = run.run_name.function_name;
        if (run.error_occurred) {
            m_errors[name] = run.error_message;
            continue;
        }
        BenchResult result;
        // Cases with a peer use real time, since the peer works on a thread of its own;
        // the others count the thread's CPU time, which another process on the
        // machine disturbs less.
        const bool realTime = !run.run_name.time_type.empty();
        result.nsPerIteration = (realTime ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime())
                * (run.time_unit == benchmark::kNanosecond     ? 1.0
                           : run.time_unit == benchmark::kMicrosecond ? 1e3
                           : run.time_unit == benchmark::kMillisecond ? 1e6
                                                                      : 1e9);
        for (const auto &counter : run.counters)
            result.counters[counter.first] = counter.second.value;
        // Of several repetitions the fastest is kept: the least disturbed by the
        // rest of the machine (a neighbour on the same physical core can halve a
        // loop that computes, while one that waits on memory hardly notices).
        const auto known = m_results.find(name);
        if (known == m_results.end() || result.nsPerIteration < known->second.nsPerIteration)
            m_results[name] = result;
    }
    benchmark::ConsoleReporter::ReportRuns(runs);
}

std::optional<BenchResult> BenchReporter::result(const std::string &name) const
{
    const auto it = m_results.find(name);
    if (it == m_results.end())
        return std::nullopt;
    return it->second;
}
