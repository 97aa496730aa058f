// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORCOMMANDPARAM_H
#define ZORCOMMANDPARAM_H

#include "zor4socket_export.h"
#include "ZORCommandParamValue.h"

#include <QMap>
#include <QString>

#include <type_traits>

/// \brief The arguments of one command invocation, by case-sensitive name.
///
/// It is the map itself (read and edit it with the map's operations) plus typed
/// single-valued setters. Copies share the tree until one of them is modified, so
/// handing a bag to a queued command costs one reference count. Like any Qt container,
/// one bag is used from one thread at a time; copies may go to other threads.
///
/// Under Qt 6 the base is Qt 6's \c QMap: \c insertMulti, \c unite, \c values(key) and
/// \c uniqueKeys are gone there (\c insert(map) takes the place of \c unite).
///
/// A value type frozen on purpose: it is the map and adds no data, so it costs what the
/// map costs; it can gain functions, never fields.
class ZOR4SOCKET_EXPORT ZORCommandParam : public QMap<QString, ZORCommandParamValue>
{
public:
    /// \brief Stores a string value, overwriting an entry of the same name.
    /// \param name The parameter's name.
    /// \param value The text.
    void addParam(const QString &name, const QString &value);
    /// \brief Stores an integer value, overwriting an entry of the same name.
    /// \param name The parameter's name.
    /// \param value The integer.
    void addParam(const QString &name, int value);
    /// \brief Stores a double value, overwriting an entry of the same name.
    /// \param name The parameter's name.
    /// \param value The double.
    void addParam(const QString &name, double value);
    /// \brief Stores a pointer value, overwriting an entry of the same name.
    /// \param name The parameter's name.
    /// \param value Not owned: what it points to must outlive every use of the bag,
    ///        a queued command's run included.
    void addParam(const QString &name, void *value);
    /// \brief Stores a 64-bit integer value, overwriting an entry of the same name.
    /// \param name The parameter's name.
    /// \param value The integer, kept whole.
    void addParam(const QString &name, qint64 value);
    /// \brief Stores a boolean value, overwriting an entry of the same name.
    /// \param name The parameter's name.
    /// \param value The boolean.
    void addParam(const QString &name, bool value);
    /// \brief Stores an \c unsigned \c int as an integer value,
    /// overwriting an entry of the same name: an id, a size or a \c long needs no
    /// cast.
    /// \param name The parameter's name.
    /// \param value The integer.
    void addParam(const QString &name, unsigned int value);
    /// \brief Stores a \c long as an integer value,
    /// overwriting an entry of the same name: an id, a size or a \c long needs no
    /// cast.
    /// \param name The parameter's name.
    /// \param value The integer.
    void addParam(const QString &name, long value);
    /// \brief Stores an \c unsigned \c long as an integer value,
    /// overwriting an entry of the same name: an id, a size or a \c long needs no
    /// cast.
    ///
    /// A value beyond the \c qint64 range is never wrapped: it is refused with a
    /// warning, and the bag is left as it was.
    /// \param name The parameter's name.
    /// \param value The integer.
    void addParam(const QString &name, unsigned long value);
    /// \brief Stores an \c unsigned \c long \c long as an integer value,
    /// overwriting an entry of the same name: an id, a size or a \c long needs no
    /// cast.
    ///
    /// A value beyond the \c qint64 range is never wrapped: it is refused with a
    /// warning, and the bag is left as it was.
    /// \param name The parameter's name.
    /// \param value The integer.
    void addParam(const QString &name, unsigned long long value);
    /// \brief Stores a string value from UTF-8, not the boolean true that the language
    /// would make of a string literal.
    /// \param name The parameter's name.
    /// \param utf8 A string literal or a \c const \c char *; null gives a null string.
    template<typename Text,
             typename std::enable_if<std::is_same<Text, const char *>::value, int>::type = 0>
    void addParam(const QString &name, Text utf8)
    {
        addParam(name, QString::fromUtf8(utf8));
    }
};

#endif
