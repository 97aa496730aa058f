/*
 * Keeps one table of category numbers and class names, sorted once on first use, and searches it
 * by halves.
 */
#include "ZORCatalogueNames.h"

#include <algorithm>

namespace {

QVector<ZORCatalogueNames::Entry> makeEntries()
{
    QVector<ZORCatalogueNames::Entry> entries = {
#include "ZORCatalogueTable.inc"
    };
    std::sort(entries.begin(), entries.end(),
        [](const auto &a, const auto &b) { return a.category < b.category; });
    return entries;
}

} // namespace

const QVector<ZORCatalogueNames::Entry> &ZORCatalogueNames::entries()
{
    static const QVector<Entry> table = makeEntries();
    return table;
}

QString ZORCatalogueNames::className(int category)
{
    const auto &table = entries();
    const auto it = std::lower_bound(
        table.begin(), table.end(), category, [](const Entry &e, int c) { return e.category < c; });
    // lower_bound gives the first entry not below category: with entries 3 and 7, asking for 5
    // lands on 7, hence the equality test.
    if (it == table.end() || it->category != category)
        return QString();
    return QString::fromLatin1(it->className);
}
