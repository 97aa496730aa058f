#ifndef ZORCOMMANDPARAM_H
#define ZORCOMMANDPARAM_H

#include "zor4socket_export.h"
#include "ZORCommandParamValue.h"

#include <QMap>
#include <QString>

#include <type_traits>

// The arguments of one command invocation, by case-sensitive name. It is the map
// itself (read and edit it with the map's operations) plus typed single-valued
// setters. Copies share the tree until one of them is modified, so handing a bag to
// a queued command costs one reference count.
class ZOR4SOCKET_EXPORT ZORCommandParam : public QMap<QString, ZORCommandParamValue>
{
public:
    // Each stores the value that the ZORCommandParamValue constructor of the same
    // argument type builds, overwriting an entry of the same name.
    void addParam(const QString &name, const QString &value);
    void addParam(const QString &name, int value);
    void addParam(const QString &name, double value);
    void addParam(const QString &name, void *value);
    void addParam(const QString &name, qint64 value);
    void addParam(const QString &name, bool value);
    // The other integer types (an id, a size, a long), stored as the integer kind.
    // An unsigned value beyond the qint64 range is never wrapped: it is refused with a
    // warning, and the bag is left as it was.
    void addParam(const QString &name, unsigned int value);
    void addParam(const QString &name, long value);
    void addParam(const QString &name, unsigned long value);
    void addParam(const QString &name, unsigned long long value);
    // A string literal or a const char * gives a string value, not the boolean true.
    template<typename Text,
             typename std::enable_if<std::is_same<Text, const char *>::value, int>::type = 0>
    void addParam(const QString &name, Text utf8)
    {
        addParam(name, QString::fromUtf8(utf8));
    }
};

#endif
