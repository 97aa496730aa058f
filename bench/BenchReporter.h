// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef BENCHREPORTER_H
#define BENCHREPORTER_H

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>

// What one benchmark measured: time per iteration (real time for the cases with a
// peer, CPU time for the others) and its counters; the fastest of its repetitions.
struct BenchResult
{
    double nsPerIteration = 0;
    std::map<std::string, double> counters;
};

// Shows Google Benchmark's progress on stderr (stdout carries the table) and keeps
// every run's figures by benchmark name, so that each case can be put beside its
// baseline afterwards.
class BenchReporter : public benchmark::ConsoleReporter
{
public:
    BenchReporter();

    void ReportRuns(const std::vector<Run> &runs) override;

    std::optional<BenchResult> result(const std::string &name) const;
    // Benchmarks that reported an error instead of figures.
    const std::map<std::string, std::string> &errors() const { return m_errors; }

private:
    std::map<std::string, BenchResult> m_results;
    std::map<std::string, std::string> m_errors;
};

#endif
