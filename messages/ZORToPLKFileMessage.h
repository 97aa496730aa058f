#ifndef ZORTOPLKFILEMESSAGE_H
#define ZORTOPLKFILEMESSAGE_H

#include "ZORToPLKMessage.h"

#include <type_traits>

// A text or a flag under a category that the caller names; the category is stored
// whatever its value, also one that no enumerator names.
// Payload: the text, or "1" or "0".
class ZOR4SOCKET_EXPORT ZORToPLKFileMessage : public ZORToPLKMessage
{
    template <typename Char>
    using IfCharacter = std::enable_if_t<std::is_same<Char, char>::value
                                         || std::is_same<Char, char16_t>::value
                                         || std::is_same<Char, char32_t>::value
                                         || std::is_same<Char, wchar_t>::value>;

public:
    ZORToPLKFileMessage(EnMessageFromZOR4Category category, const QString &text);
    ZORToPLKFileMessage(EnMessageFromZOR4Category category, bool flag);
    // A string literal or a character pointer would otherwise take the bool overload
    // (a standard conversion beats QString's constructor) and send "1". A template,
    // so that a literal 0 still means false; a null pointer gives an empty text.
    // Narrow text is read as UTF-8.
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
