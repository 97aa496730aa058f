// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// Runs every benchmark of the library beside its baseline and prints one table.
//
//   zor4_bench [--quick] [--json FILE] [--no-memory] [--no-lateness] [--no-logging]
//              [Google Benchmark flags]
//   zor4_bench --plk-away-only [--quick]   (the lateness while PLK is away, alone)
//
// The table goes to stdout, Google Benchmark's progress to stderr. The exit code is 0
// when every case ran (every selected one, under --benchmark_filter), whatever its
// figures: speed is reported here, not asserted.

#include "BenchCases.h"
#include "BenchTrace.h"

#include <QCoreApplication>

#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    bool quick = false;
    bool memory = true;
    bool lateness = true;
    bool logging = true;
    bool plkAwayOnly = false;
    QString json;
    QString childScenario;
    qint64 childAmount = 0;
    std::vector<char *> rest { argv[0] };
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--quick")) {
            quick = true;
        } else if (!std::strcmp(argv[i], "--no-memory")) {
            memory = false;
        } else if (!std::strcmp(argv[i], "--no-lateness")) {
            lateness = false;
        } else if (!std::strcmp(argv[i], "--plk-away-only")) {
            plkAwayOnly = true;
        } else if (!std::strcmp(argv[i], "--no-logging")) {
            logging = false;
        } else if (!std::strcmp(argv[i], "--json") && i + 1 < argc) {
            json = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--memory-child") && i + 2 < argc) {
            childScenario = QString::fromLocal8Bit(argv[++i]);
            childAmount = QByteArray(argv[++i]).toLongLong();
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = int(rest.size());
    rest.push_back(nullptr);
    // Google Benchmark takes its flags out first; the application keeps what is left.
    benchmark::Initialize(&restCount, rest.data());

    BenchApplication app(restCount, rest.data());
    if (isLargeMessageChild(childScenario))
        return runLargeMessageChild(childScenario, childAmount);
    if (!childScenario.isEmpty())
        return runMemoryChild(childScenario, childAmount);

    const BenchOptions options = quick ? BenchOptions::quickOptions() : BenchOptions();
    if (plkAwayOnly) {
        BenchTable table;
        addPlkAwayRows(table, options);
        table.print(std::cout);
        return table.missing().empty() ? 0 : 1;
    }
    registerRoundTripCases(options);
    registerPeerCheckCases(options);
    registerInboundCases(options);
    registerOutboundCases(options);
    registerThreadCases(options);
    registerCommandCases(options);

    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    BenchTable table;
    addRoundTripRows(reporter, table);
    addPeerCheckRows(reporter, table);
    addInboundRows(reporter, table, options);
    addOutboundRows(reporter, table);
    addThreadRows(reporter, table, options);
    addCommandRows(reporter, table);
    if (lateness) {
        addLatenessRows(table, options);
        addConnectRows(table, options);
    }
    addLargeMessageRows(table, options, memory);
    if (logging)
        addLoggingRows(table, options);
    if (memory)
        addMemoryRows(table, options);

    std::cout << "ZOR4Socket benchmarks" << (quick ? " (quick: figures are not meaningful)" : "")
              << ", " << std::thread::hardware_concurrency() << " cores\n";
    table.print(std::cout);
    for (const auto &error : reporter.errors())
        std::cout << "failed: " << error.first << ": " << error.second << '\n';
    if (!json.isEmpty() && !table.writeJson(json)) {
        std::cerr << "cannot write " << json.toStdString() << '\n';
        return 1;
    }
    benchmark::Shutdown();
    // A filtered run leaves cases out on purpose.
    const std::string filter = benchmark::GetBenchmarkFilter();
    const bool everything = filter.empty() || filter == "." || filter == "all";
    return reporter.errors().empty() && (table.missing().empty() || !everything) ? 0 : 1;
}
