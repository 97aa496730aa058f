// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef BENCHTABLE_H
#define BENCHTABLE_H

#include <QString>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The one table of a run: each case beside its baseline from the same run.
//
// Every ratio is written so that larger is worse: a cost (time, bytes) is divided by
// the baseline's cost; for a rate (packets/s, MB/s) the ratio is the baseline's rate
// over the case's, which is again the case's time over the baseline's time. A target
// is the ratio that must not be exceeded.
class BenchTable
{
public:
    struct Row
    {
        std::string name;
        double value = 0;
        std::string unit;
        std::optional<double> baseline;
        std::optional<double> ratio;
        std::optional<double> target;
    };

    void addCost(const std::string &name, double value, const std::string &unit,
                 std::optional<double> baseline, std::optional<double> target = std::nullopt);
    void addRate(const std::string &name, double value, const std::string &unit,
                 std::optional<double> baseline, std::optional<double> target = std::nullopt);
    // A case that could not be measured; the run then fails.
    void addMissing(const std::string &name, const std::string &why);

    const std::vector<Row> &rows() const { return m_rows; }
    const std::vector<std::string> &missing() const { return m_missing; }
    int missedTargets() const;

    void print(std::ostream &out) const;
    bool writeJson(const QString &path) const;

private:
    std::vector<Row> m_rows;
    std::vector<std::string> m_missing;
};

#endif
