// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The host: calls the table's members out of the DLL (through __imp_) and walks it with
// the nested iterator, which it defines itself. Exits 0 when every figure is right.
#include "Table.h"

extern "C" __declspec(dllimport) void __stdcall ExitProcess(unsigned code);

extern "C" void hostMain()
{
    Table<Value> table;
    const bool filled = fillTable(table) == 2 && table.append(Value(58));
    int walked = 0;
    for (Table<Value>::iterator it = table.begin(); it != table.end(); ++it)
        walked += (*it).get();
    ExitProcess(filled && table.size() == 3 && table.sum() == 100 && walked == 100 ? 0 : 1);
}
