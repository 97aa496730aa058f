// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORCOMMANDPARAMVALUE_H
#define ZORCOMMANDPARAMVALUE_H

#include "zor4socket_export.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <type_traits>

/// \brief One typed argument of a command: nothing, a boolean, an integer, a double,
/// an untyped pointer or a string.
///
/// Strict on purpose: a getter answers only for the kind that is stored (zero
/// otherwise) and equality never crosses kinds, so a command can tell "absent" and "of
/// the wrong kind" from a real zero. Assigning a value of another kind replaces
/// everything. A pointer value does not own its pointee; keeping it alive is the
/// caller's business. A value is used from one thread at a time; copies are
/// independent.
///
/// A value type whose layout is frozen on purpose: a kind, an 8-byte payload and a
/// string, held inline so that a bag of values costs no allocation per entry. A new
/// kind takes a new Type value in the same payload; anything more waits for a new
/// major version.
class ZOR4SOCKET_EXPORT ZORCommandParamValue
{
    Q_GADGET
public:
    /// \brief The kinds of value.
    enum Type : qint32 {
        Null = 0, ///< Nothing: a default-built value, or a missing entry of a bag.
        Bool = 1, ///< A \c bool.
        Int = 2, ///< An integer, \c int and \c qint64 alike.
        Double = 3, ///< A \c double.
        Pointer = 4, ///< A \c void *, not owned.
        String = 5, ///< A QString.
    };
    Q_ENUM(Type)

    /// \brief Builds a null value; allocates nothing.
    ZORCommandParamValue() = default;
    /// \brief Builds a string value.
    /// \param value The text; a null and an empty string compare equal.
    ZORCommandParamValue(const QString &value);
    /// \brief Builds an integer value.
    /// \param value The integer.
    ZORCommandParamValue(int value);
    /// \brief Builds an integer value, kept whole (asInt() truncates it).
    /// \param value The integer.
    ZORCommandParamValue(qint64 value);
    /// \brief Builds a double value.
    /// \param value The double.
    ZORCommandParamValue(double value);
    /// \brief Builds a pointer value; \c nullptr and a writable \c char * come here.
    /// \param value Not owned.
    ZORCommandParamValue(void *value);
    /// \brief Builds a boolean value.
    /// \param value The boolean.
    ZORCommandParamValue(bool value);
    /// \brief Builds an integer value from an \c unsigned \c int.
    ///
    /// So that an id (\c quint64), a size (\c std::size_t) or a \c long is not
    /// ambiguous among \c int, \c qint64, \c double and \c bool.
    /// \param value The integer.
    ZORCommandParamValue(unsigned int value);
    /// \brief Builds an integer value from a \c long.
    ///
    /// So that an id (\c quint64), a size (\c std::size_t) or a \c long is not
    /// ambiguous among \c int, \c qint64, \c double and \c bool.
    /// \param value The integer.
    ZORCommandParamValue(long value);
    /// \brief Builds an integer value from an \c unsigned \c long.
    ///
    /// So that an id (\c quint64), a size (\c std::size_t) or a \c long is not
    /// ambiguous among \c int, \c qint64, \c double and \c bool.
    /// A value beyond the \c qint64 range is never wrapped: the value is null
    /// instead, with a warning.
    /// \param value The integer.
    ZORCommandParamValue(unsigned long value);
    /// \brief Builds an integer value from an \c unsigned \c long \c long.
    ///
    /// So that an id (\c quint64), a size (\c std::size_t) or a \c long is not
    /// ambiguous among \c int, \c qint64, \c double and \c bool.
    /// A value beyond the \c qint64 range is never wrapped: the value is null
    /// instead, with a warning.
    /// \param value The integer.
    ZORCommandParamValue(unsigned long long value);
    /// \brief Builds a string value from UTF-8.
    ///
    /// A string literal or a \c const \c char * would otherwise take the built-in
    /// conversion to bool and store true. The template matches exactly \c const
    /// \c char * (a literal decays to it), so \c nullptr and \c char * still go to
    /// \c void *, and 0 to \c int.
    /// \param utf8 The text; null gives a null string.
    template<typename Text,
             typename std::enable_if<std::is_same<Text, const char *>::value, int>::type = 0>
    ZORCommandParamValue(Text utf8) : ZORCommandParamValue(QString::fromUtf8(utf8))
    {
    }
    ZORCommandParamValue(const ZORCommandParamValue &other);
    /// \brief Destroys the value; a pointee is not touched.
    ~ZORCommandParamValue();

    ZORCommandParamValue &operator=(const ZORCommandParamValue &other);
    /// \brief Replaces the value with a string.
    /// \param value The text.
    /// \return This value.
    ZORCommandParamValue &operator=(const QString &value);
    /// \brief Replaces the value with an integer.
    /// \param value The integer.
    /// \return This value.
    ZORCommandParamValue &operator=(int value);
    /// \brief Replaces the value with a 64-bit integer.
    /// \param value The integer.
    /// \return This value.
    ZORCommandParamValue &operator=(qint64 value);
    /// \brief Replaces the value with a double.
    /// \param value The double.
    /// \return This value.
    ZORCommandParamValue &operator=(double value);
    /// \brief Replaces the value with a pointer.
    /// \param value Not owned.
    /// \return This value.
    ZORCommandParamValue &operator=(void *value);
    /// \brief Replaces the value with a boolean.
    /// \param value The boolean.
    /// \return This value.
    ZORCommandParamValue &operator=(bool value);
    /// \brief Replaces the value with an integer from an \c unsigned \c int.
    /// \param value The integer.
    /// \return This value.
    ZORCommandParamValue &operator=(unsigned int value);
    /// \brief Replaces the value with an integer from a \c long.
    /// \param value The integer.
    /// \return This value.
    ZORCommandParamValue &operator=(long value);
    /// \brief Replaces the value with an integer from an \c unsigned \c long.
    ///
    /// A value beyond the \c qint64 range leaves this one unchanged, with a warning.
    /// \param value The integer.
    /// \return This value.
    ZORCommandParamValue &operator=(unsigned long value);
    /// \brief Replaces the value with an integer from an \c unsigned \c long \c long.
    ///
    /// A value beyond the \c qint64 range leaves this one unchanged, with a warning.
    /// \param value The integer.
    /// \return This value.
    ZORCommandParamValue &operator=(unsigned long long value);
    /// \brief Replaces the value with a string from UTF-8, not the boolean true.
    /// \param utf8 A string literal or a \c const \c char *; null gives a null string.
    /// \return This value.
    template<typename Text,
             typename std::enable_if<std::is_same<Text, const char *>::value, int>::type = 0>
    ZORCommandParamValue &operator=(Text utf8)
    {
        return *this = QString::fromUtf8(utf8);
    }

    /// \brief Which kind is stored.
    /// \return The kind; Null for a default-built value.
    Type type() const { return m_type; }
    /// \brief Whether the value holds nothing.
    /// \return True for a default-built value and a missing entry of a bag.
    bool isNull() const;
    /// \brief Whether the value is a boolean.
    /// \return True for the kind Bool only.
    bool isBool() const;
    /// \brief Whether the value is an integer.
    /// \return True for \c int and \c qint64 values alike.
    bool isInt() const;
    /// \brief Whether the value is a double.
    /// \return True for the kind Double only.
    bool isDouble() const;
    /// \brief Whether the value is a pointer.
    /// \return True for the kind Pointer only, a null pointer value included.
    bool isPointer() const;
    /// \brief Whether the value is a string.
    /// \return True for the kind String only.
    bool isString() const;

    /// \brief The boolean.
    /// \return The stored boolean; false for every other kind (the integer 1 included).
    bool asBool() const;
    /// \brief The integer, as an \c int.
    /// \return The low 32 bits of the stored integer (a wider value is truncated, not
    ///         clamped); 0 for every other kind.
    int asInt() const;
    /// \brief The integer, whole.
    /// \return The stored integer; 0 for every other kind.
    qint64 asInt64() const;
    /// \brief The double.
    /// \return The stored double; 0 for every other kind (an integer included).
    double asDouble() const;
    /// \brief The pointer.
    /// \return The stored pointer; null for every other kind.
    void *asPointer() const;
    /// \brief The text.
    /// \return The stored text; a null string for every kind but String, so this never
    ///         converts either. Valid while the value is neither changed nor destroyed.
    const QString &asString() const;

    /// \brief Compares kind and value; equality never crosses kinds.
    ///
    /// The integer 1, the boolean true and the double 1.0 are three unequal values,
    /// while an \c int 7 equals a \c qint64 7. Doubles are equal within an absolute
    /// 1e-7; a NaN or an infinity equals nothing, not even itself. Strings compare
    /// exactly, case included; a null and an empty string are equal.
    /// \param other The value compared.
    /// \return Whether both hold the same kind and value.
    bool operator==(const ZORCommandParamValue &other) const;
    /// \brief The negation of operator==().
    /// \param other The value compared.
    /// \return Whether kind or value differ.
    bool operator!=(const ZORCommandParamValue &other) const;

private:
    // Whether an unsigned value fits the integer kind; warns, naming `call`, when not.
    static bool fitsInt64(unsigned long long value, const char *call);

    /// \cond internal
    // Out of the reference: Doxygen would link its page to a section of nested classes
    // that it leaves out.
    // The integer comes first so that zero-initialising the union clears all 8 bytes.
    union Payload {
        qint64 i;
        bool b;
        double d;
        void *p;
    };
    /// \endcond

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
