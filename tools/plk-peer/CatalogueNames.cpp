// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "CatalogueNames.h"

#include <algorithm>

namespace plkpeer {

namespace {

    // Builds the category table on first use, sorted by number, and answers name lookups from it
    // by binary search.
    QVector<CatalogueNames::Entry> makeEntries()
    {
        QVector<CatalogueNames::Entry> entries = {
#include "CatalogueTable.inc"
        };
        // className() searches with lower_bound, which needs this ascending order whatever the
        // order of the generated rows.
        std::sort(entries.begin(), entries.end(),
            [](const auto &a, const auto &b) { return a.category < b.category; });
        return entries;
    }

} // namespace

const QVector<CatalogueNames::Entry> &CatalogueNames::entries()
{
    static const QVector<Entry> table = makeEntries();
    return table;
}

QString CatalogueNames::className(int category)
{
    const auto &table = entries();
    const auto it = std::lower_bound(
        table.begin(), table.end(), category, [](const Entry &e, int c) { return e.category < c; });
    // lower_bound stops at the first category not below the one asked for, so a gap lands on a
    // neighbour and must be rejected.
    if (it == table.end() || it->category != category)
        return QString();
    return QString::fromLatin1(it->className);
}

} // namespace plkpeer
