// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKFileMessage.h"

#include "ZORPLKPayload_p.h"

#include <string>

namespace {

constexpr char32_t ByteOrderMark = 0xfeff;

// Qt's conversions take leading byte order marks for encoding marks and drop them;
// here they are text. They are counted, skipped and put back in front.
QString withLeadingMarks(int marks, const QString &rest)
{
    return marks == 0 ? rest : QString(marks, QChar(ByteOrderMark)) + rest;
}

} // namespace

ZORToPLKFileMessage::ZORToPLKFileMessage(EnMessageFromZOR4Category category, const QString &text)
{
    setPayload(text);
    m_category = category;
}

ZORToPLKFileMessage::ZORToPLKFileMessage(EnMessageFromZOR4Category category, bool flag)
{
    setPayload(ZORPLKPayload::flag(flag));
    m_category = category;
}

ZORToPLKFileMessage::~ZORToPLKFileMessage() = default;

QString ZORToPLKFileMessage::toText(const char *text)
{
    // Byte by byte, so that a text shorter than the mark is never read past its end.
    const auto startsWithMark = [](const char *t) {
        return t[0] == '\xEF' && t[1] == '\xBB' && t[2] == '\xBF';
    };
    int marks = 0;
    while (startsWithMark(text)) {
        text += 3;
        ++marks;
    }
    return withLeadingMarks(marks, QString::fromUtf8(text));
}

QString ZORToPLKFileMessage::toText(const char16_t *text)
{
    return QString(
        reinterpret_cast<const QChar *>(text), int(std::char_traits<char16_t>::length(text)));
}

QString ZORToPLKFileMessage::toText(const char32_t *text)
{
    int marks = 0;
    while (*text == ByteOrderMark) {
        ++text;
        ++marks;
    }
    return withLeadingMarks(marks, QString::fromUcs4(text));
}

QString ZORToPLKFileMessage::toText(const wchar_t *text)
{
    if (sizeof(wchar_t) == sizeof(char16_t))
        return toText(reinterpret_cast<const char16_t *>(text));
    return toText(reinterpret_cast<const char32_t *>(text));
}
