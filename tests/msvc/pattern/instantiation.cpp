// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "Table.h"

template class PATTERN_EXPORT Table<Value>;

Value::Value(int v)
    : m_v(v)
{
}

int Value::get() const { return m_v; }
