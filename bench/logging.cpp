// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// What the logging categories cost: the inbound burst of 1 000 000 packets with the
// categories off against a copy of the library built without any logging call, and
// with debug on (every line logged, to a discarded stderr). Each side runs in a child
// process of its own; the sides take turns, and each ratio is the median turn's.

#include "BenchCases.h"
#include "BenchChild.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

std::optional<double> runChild(const QString &program, int packets, int bursts, bool debug)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (debug)
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("zor4.*.debug=true"));
    else
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
    child.setProcessEnvironment(env);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(program, { QString::number(packets), QString::number(bursts) });
    const std::optional<ChildFigures> figures = childFigures(child, 300000);
    if (!figures || !figures->count("ns_per_packet"))
        return std::nullopt;
    return figures->at("ns_per_packet");
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

void addLoggingRows(BenchTable &table, const BenchOptions &options)
{
    const int packets = options.quick ? 10000 : 1000000;
    const int bursts = options.quick ? 1 : 5;
    const int turns = options.quick ? 1 : 15;
    const QString withLogging = QStringLiteral(ZOR4_LOGGING_CHILD);
    const QString without = QStringLiteral(ZOR4_LOGGING_CHILD_NONE);
    // Load on a shared machine drifts within seconds: each turn measures both builds
    // back to back, the first of them alternating, and the figure is the median turn's
    // ratio rather than a ratio of medians.
    std::vector<double> off, none, debug, offRatios, debugRatios;
    for (int i = 0; i < turns; ++i) {
        std::optional<double> a, b;
        if (i % 2 == 0) {
            a = runChild(withLogging, packets, bursts, false);
            b = runChild(without, packets, bursts, false);
        } else {
            b = runChild(without, packets, bursts, false);
            a = runChild(withLogging, packets, bursts, false);
        }
        const auto c = runChild(withLogging, packets, bursts, true);
        if (!a || !b || !c) {
            table.addMissing("logging", "a measuring process failed");
            return;
        }
        off.push_back(*a);
        none.push_back(*b);
        debug.push_back(*c);
        offRatios.push_back(*a / *b);
        debugRatios.push_back(*c / *b);
    }
    // Shown with the median baseline, so that value / baseline is the median ratio.
    const double baseline = median(none);
    const std::string name = "logging/inbound-" + std::to_string(packets);
    table.addCost(name + "/categories-off-vs-no-logging-build", baseline * median(offRatios),
        "ns/packet", baseline, 1.02);
    table.addCost(name + "/debug-on-vs-no-logging-build", baseline * median(debugRatios),
        "ns/packet", baseline);
}
