#ifndef ZORCOMMANDPARAMVALUE_H
#define ZORCOMMANDPARAMVALUE_H

#include "zor4socket_export.h"

#include <QMap>
#include <QString>

#include <type_traits>

// One typed argument of a command: nothing, a boolean, an integer, a double, an
// untyped pointer or a string. Strict on purpose: a getter answers only for the
// kind that is stored (zero otherwise) and equality never crosses kinds, so a
// command can tell "absent" and "of the wrong kind" from a real zero.
// A pointer value does not own its pointee; keeping it alive is the caller's business.
class ZOR4SOCKET_EXPORT ZORCommandParamValue
{
public:
    enum Type : qint32 { Null = 0, Bool = 1, Int = 2, Double = 3, Pointer = 4, String = 5 };

    ZORCommandParamValue() = default; // allocates nothing
    ZORCommandParamValue(const QString &value);
    ZORCommandParamValue(int value);
    ZORCommandParamValue(qint64 value);
    ZORCommandParamValue(double value);
    ZORCommandParamValue(void *value);
    ZORCommandParamValue(bool value);
    // The other integer types, so that an id (quint64), a size (std::size_t) or a
    // long is not ambiguous among int, qint64, double and bool. Each is stored as the
    // integer kind when it fits a qint64; a larger unsigned value is never wrapped:
    // the value is null instead, with a warning.
    ZORCommandParamValue(unsigned int value);
    ZORCommandParamValue(long value);
    ZORCommandParamValue(unsigned long value);
    ZORCommandParamValue(unsigned long long value);
    // A string literal or a const char * would otherwise take the built-in conversion
    // to bool and store true. The template matches exactly const char * (a literal
    // decays to it), so nullptr and char * still go to void *, and 0 to int.
    template<typename Text,
             typename std::enable_if<std::is_same<Text, const char *>::value, int>::type = 0>
    ZORCommandParamValue(Text utf8) : ZORCommandParamValue(QString::fromUtf8(utf8))
    {
    }
    ZORCommandParamValue(const ZORCommandParamValue &other);
    ~ZORCommandParamValue();

    ZORCommandParamValue &operator=(const ZORCommandParamValue &other);
    ZORCommandParamValue &operator=(const QString &value);
    ZORCommandParamValue &operator=(int value);
    ZORCommandParamValue &operator=(qint64 value);
    ZORCommandParamValue &operator=(double value);
    ZORCommandParamValue &operator=(void *value);
    ZORCommandParamValue &operator=(bool value);
    // As the constructors; a value that does not fit leaves this one unchanged.
    ZORCommandParamValue &operator=(unsigned int value);
    ZORCommandParamValue &operator=(long value);
    ZORCommandParamValue &operator=(unsigned long value);
    ZORCommandParamValue &operator=(unsigned long long value);
    template<typename Text,
             typename std::enable_if<std::is_same<Text, const char *>::value, int>::type = 0>
    ZORCommandParamValue &operator=(Text utf8)
    {
        return *this = QString::fromUtf8(utf8);
    }

    // Which kind is stored.
    Type type() const { return m_type; }
    bool isNull() const;
    bool isBool() const;
    bool isInt() const;
    bool isDouble() const;
    bool isPointer() const;
    bool isString() const;

    bool asBool() const;
    // The low 32 bits of the stored integer: a wider value is truncated, not clamped.
    int asInt() const;
    qint64 asInt64() const;
    double asDouble() const;
    void *asPointer() const;
    // The text is null for every kind but String, so this never converts either.
    const QString &asString() const;

    // Doubles are equal within an absolute 1e-7; NaN and infinities equal nothing.
    bool operator==(const ZORCommandParamValue &other) const;
    bool operator!=(const ZORCommandParamValue &other) const;

private:
    // Whether an unsigned value fits the integer kind; warns, naming `call`, when not.
    static bool fitsInt64(unsigned long long value, const char *call);

    // The integer comes first so that zero-initialising the union clears all 8 bytes.
    union Payload {
        qint64 i;
        bool b;
        double d;
        void *p;
    };

    Type m_type = Null;
    Payload m_data = {};
    QString m_text; // null unless m_type == String
};

// The bag's base is exported whole, so that hosts use the library's one instantiation
// of every map member, the std::map conversions included. The declaration stands
// right after the value type: once the map is instantiated implicitly (by a base
// clause or any use), an export attribute would be ignored.
// - GCC and Clang on ELF take the visibility from this declaration.
// - MSVC (as Microsoft documents it): hosts see this declaration with dllimport; the
//   library sees it without an attribute, and the explicit instantiation definition in
//   ZORCommandParam.cpp carries dllexport (MSVC rejects dllexport on an extern one).
// - MinGW exports no inline member of a class template instantiation, and with the
//   extern declaration a host would emit none either (undefined references to the
//   map's members). There, hosts get no declaration and instantiate the members they
//   use themselves, as with any Qt container; the map keeps no data of its own, so the
//   copies on both sides of the DLL agree. The library's own sources share the one
//   definition in ZORCommandParam.cpp.
#if (defined(_MSC_VER) || defined(__MINGW32__)) && defined(ZOR4Socket_EXPORTS)
#define ZOR4_COMMAND_MAP_EXTERN
#elif defined(__MINGW32__)
#define ZOR4_COMMAND_MAP_NO_EXTERN
#else
#define ZOR4_COMMAND_MAP_EXTERN ZOR4SOCKET_EXPORT
#endif
#ifndef ZOR4_COMMAND_MAP_NO_EXTERN
extern template class ZOR4_COMMAND_MAP_EXTERN QMap<QString, ZORCommandParamValue>;
#endif
#undef ZOR4_COMMAND_MAP_EXTERN
#undef ZOR4_COMMAND_MAP_NO_EXTERN

#endif
