// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The library builds with Qt's deprecated API switched off, but a host may still call
// the map members Qt 5.15 deprecated (insertMulti, unite, values(key), uniqueKeys)
// through the bag, and only this file's instantiation can define them for it.
#undef QT_DISABLE_DEPRECATED_BEFORE
#define QT_DISABLE_DEPRECATED_BEFORE 0

#include "ZORCommandParam.h"

#include <limits>

// The library's one instantiation of the bag's base, every member of it; the header
// of the value type declares it extern, with the export attribute on ELF. MSVC wants
// that attribute here instead; MinGW cannot export it at all (see there).
#if defined(_MSC_VER)
template class ZOR4SOCKET_EXPORT QMap<QString, ZORCommandParamValue>;
#else
template class QMap<QString, ZORCommandParamValue>;
#endif

// insert() is single-valued: an existing entry is overwritten by copy assignment.
void ZORCommandParam::addParam(const QString &name, const QString &value)
{
    insert(name, ZORCommandParamValue(value));
}

void ZORCommandParam::addParam(const QString &name, int value)
{
    insert(name, ZORCommandParamValue(value));
}

void ZORCommandParam::addParam(const QString &name, double value)
{
    insert(name, ZORCommandParamValue(value));
}

void ZORCommandParam::addParam(const QString &name, void *value)
{
    insert(name, ZORCommandParamValue(value));
}

void ZORCommandParam::addParam(const QString &name, qint64 value)
{
    insert(name, ZORCommandParamValue(value));
}

void ZORCommandParam::addParam(const QString &name, bool value)
{
    insert(name, ZORCommandParamValue(value));
}

void ZORCommandParam::addParam(const QString &name, unsigned int value)
{
    insert(name, ZORCommandParamValue(value));
}

void ZORCommandParam::addParam(const QString &name, long value)
{
    insert(name, ZORCommandParamValue(value));
}

void ZORCommandParam::addParam(const QString &name, unsigned long value)
{
    addParam(name, static_cast<unsigned long long>(value));
}

void ZORCommandParam::addParam(const QString &name, unsigned long long value)
{
    if (value > static_cast<unsigned long long>(std::numeric_limits<qint64>::max())) {
        qWarning("ZORCommandParam::addParam(\"%s\"): %llu does not fit a signed 64-bit integer: "
                 "not stored",
            qUtf8Printable(name), value);
        return;
    }
    insert(name, ZORCommandParamValue(qint64(value)));
}
