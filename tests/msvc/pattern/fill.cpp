// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The DLL's other source: it calls the table's members without instantiating them.
#include "Table.h"

int fillTable(Table<Value> &table)
{
    table.append(Value(20));
    table.append(Value(22));
    return table.size();
}
