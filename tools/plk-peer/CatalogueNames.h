// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef PLKPEER_CATALOGUENAMES_H
#define PLKPEER_CATALOGUENAMES_H

#include <QString>
#include <QVector>

namespace plkpeer {

// Category number to message class name, for every outbound category with a fixed
// number. The table is generated at configure time from EnMessageFromZOR4Category.h
// (ZOR4_<Subject> = N names the class ZORToPLK<Subject>Message), so the enumeration
// stays the one place where numbers are written down. The protocol guide and the
// dissector are checked against this table.
class CatalogueNames
{
public:
    struct Entry
    {
        int category;
        const char *className;
    };

    // In ascending category order.
    static const QVector<Entry> &entries();
    // The class name, or a null string for a category outside the catalogue.
    static QString className(int category);
};

} // namespace plkpeer

#endif
