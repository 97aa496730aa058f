// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKFILEMESSAGE_H
#define ZORTOPLKFILEMESSAGE_H

#include "ZORToPLKMessage.h"

#include <type_traits>

/// \brief A text or a flag under a category that the caller names.
///
/// The category is stored whatever its value, also one that no enumerator names
/// (EnMessageFromZOR4Category(12345)). Payload: the text, or 1 or 0.
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKFileMessage : public ZORToPLKMessage
{
    template <typename Char>
    using IfCharacter = std::enable_if_t<std::is_same<Char, char>::value
                                         || std::is_same<Char, char16_t>::value
                                         || std::is_same<Char, char32_t>::value
                                         || std::is_same<Char, wchar_t>::value>;

public:
    /// \brief Builds a message that carries \a text.
    /// \param category Any value, named or not.
    /// \param text Carried exactly as given.
    ZORToPLKFileMessage(EnMessageFromZOR4Category category, const QString &text);
    /// \brief Builds a message that carries a flag; \c true, \c false, \c 0 and
    /// \c 1 come here.
    /// \param category Any value, named or not.
    /// \param flag Written as 1 (true) or 0 (false).
    ZORToPLKFileMessage(EnMessageFromZOR4Category category, bool flag);
    /// \brief Builds a message that carries a C string as text.
    ///
    /// A string literal or a character pointer (\c char, \c char16_t, \c char32_t or
    /// \c wchar_t) would otherwise take the bool overload (a standard conversion beats
    /// QString's constructor) and send 1. A template, so that a literal 0 still means
    /// false.
    /// \param category Any value, named or not.
    /// \param text Narrow text is read as UTF-8, the others code unit for code unit
    ///        (a leading U+FEFF is text, not a byte order mark); null gives an empty text.
    template <typename Char, typename = IfCharacter<Char>>
    ZORToPLKFileMessage(EnMessageFromZOR4Category category, const Char *text)
        : ZORToPLKFileMessage(category, text ? toText(text) : QString())
    {
    }
    ~ZORToPLKFileMessage() override;

private:
    // Code unit for code unit: a leading U+FEFF is text, not a byte order mark.
    static QString toText(const char *text);
    static QString toText(const char16_t *text);
    static QString toText(const char32_t *text);
    static QString toText(const wchar_t *text);
};

#endif
