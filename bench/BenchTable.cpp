// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "BenchTable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

namespace {

// Picks the precision by size, ignoring the sign, to keep the columns narrow: 2.344 prints as
// 2.34, 42.42 as 42.4, 1234.4 as 1234 and 2500000 as 2.5e+06.
std::string figure(double value)
{
    char text[32];
    const double magnitude = value < 0 ? -value : value;
    if (magnitude >= 1e6)
        std::snprintf(text, sizeof text, "%.4g", value);
    else if (magnitude >= 100)
        std::snprintf(text, sizeof text, "%.0f", value);
    else if (magnitude >= 10)
        std::snprintf(text, sizeof text, "%.1f", value);
    else
        std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string optionalFigure(std::optional<double> value)
{
    return value ? figure(*value) : std::string("-");
}

QJsonValue optionalJson(std::optional<double> value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Whether a value can be divided by: zero and negatives fail the first comparison, infinity the
// second, and NaN both.
bool usable(double value)
{
    return value > 0 && value < 1e300;
}

} // namespace

void BenchTable::addCost(const std::string &name, double value, const std::string &unit,
                         std::optional<double> baseline, std::optional<double> target)
{
    Row row { name, value, unit, baseline, std::nullopt, target };
    // 30 ns against a baseline of 20 ns gives 1.5. Without a usable baseline the ratio stays
    // empty, which missedTargets() counts as a miss if the row has a target.
    if (baseline && usable(*baseline))
        row.ratio = value / *baseline;
    m_rows.push_back(row);
}

void BenchTable::addRate(const std::string &name, double value, const std::string &unit,
                         std::optional<double> baseline, std::optional<double> target)
{
    Row row { name, value, unit, baseline, std::nullopt, target };
    // The case's own value is the divisor here, so it is the one checked: 50 MB/s against a
    // baseline of 100 MB/s gives 2.
    if (baseline && usable(value))
        row.ratio = *baseline / value;
    m_rows.push_back(row);
}

void BenchTable::addMissing(const std::string &name, const std::string &why)
{
    m_missing.push_back(name + ": " + why);
}

int BenchTable::missedTargets() const
{
    // A ratio equal to its target still passes, and a row without a target cannot miss. Cases from
    // addMissing() are not counted, so a caller has to look at missing() as well.
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const Row &row) {
        return row.target && (!row.ratio || *row.ratio > *row.target);
    }));
}

void BenchTable::print(std::ostream &out) const
{
    // Both widths start at the length of their headings, "case" and "unit", and grow to the
    // longest entry, so rows and headings line up.
    size_t nameWidth = 4;
    size_t unitWidth = 4;
    for (const Row &row : m_rows) {
        nameWidth = std::max(nameWidth, row.name.size());
        unitWidth = std::max(unitWidth, row.unit.size());
    }
    char line[512];
    std::snprintf(line, sizeof line, "%-*s %12s %-*s %12s %8s %7s\n", int(nameWidth), "case",
                  "value", int(unitWidth), "unit", "baseline", "ratio", "target");
    out << line;
    for (const Row &row : m_rows) {
        // The same condition as in missedTargets(): change both together, or the marks printed
        // here will disagree with the count.
        const bool missed = row.target && (!row.ratio || *row.ratio > *row.target);
        std::snprintf(line, sizeof line, "%-*s %12s %-*s %12s %8s %7s%s\n", int(nameWidth),
                      row.name.c_str(), figure(row.value).c_str(), int(unitWidth),
                      row.unit.c_str(), optionalFigure(row.baseline).c_str(),
                      optionalFigure(row.ratio).c_str(), optionalFigure(row.target).c_str(),
                      missed ? "  MISSED" : "");
        out << line;
    }
    for (const std::string &missing : m_missing)
        out << "not measured: " << missing << '\n';
}

bool BenchTable::writeJson(const QString &path) const
{
    QJsonArray cases;
    for (const Row &row : m_rows) {
        // Values go out unrounded, unlike in print(). Each object has all six keys, with null for
        // an absent figure, so a reader need not test for the key. The cases in m_missing are not
        // written.
        cases.append(QJsonObject {
                { "case", QString::fromStdString(row.name) },
                { "value", row.value },
                { "unit", QString::fromStdString(row.unit) },
                { "baseline", optionalJson(row.baseline) },
                { "ratio", optionalJson(row.ratio) },
                { "target", optionalJson(row.target) },
        });
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(QJsonDocument(cases).toJson()) >= 0;
}
