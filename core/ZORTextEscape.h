// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTEXTESCAPE_H
#define ZORTEXTESCAPE_H

#include <QString>
#include <QStringView>

// The escaping of the library's log, whole in this header with nothing but Qt Core
// under it, so that host-demo, which links only the public library, prints PLK's
// payloads exactly as the log shows them. It is no part of the library's API.
namespace zor4log {

// A text with whatever could end a log line or a quoted field early escaped: \n \r \t,
// the backslash and the double quote; other control characters as \xHH; line and
// paragraph separators, format characters (bidirectional overrides among them) and
// unpaired surrogates as \uHHHH. Everything else, pairs of surrogates too, as it is.
inline QString escapedText(QStringView text)
{
    QString out;
    out.reserve(int(text.size()) + 8);
    const auto hex = [&out](const char *prefix, unsigned value, int digits) {
        out += QLatin1String(prefix);
        out += QString::number(value, 16).rightJustified(digits, QLatin1Char('0'));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        switch (u) {
        case u'\n':
            out += QLatin1String("\\n");
            continue;
        case u'\r':
            out += QLatin1String("\\r");
            continue;
        case u'\t':
            out += QLatin1String("\\t");
            continue;
        case u'\\':
            out += QLatin1String("\\\\");
            continue;
        case u'"':
            out += QLatin1String("\\\"");
            continue;
        default:
            break;
        }
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f)) {
            hex("\\x", u, 2);
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text[i + 1]);
            if (QChar::category(code) == QChar::Other_Format) {
                hex("\\u", u, 4);
                hex("\\u", text[i + 1].unicode(), 4);
            } else {
                out += c;
                out += text[i + 1];
            }
            ++i;
            continue;
        }
        // Line and paragraph separators end a line in many viewers; format characters
        // (bidirectional overrides among them) can make text read in another order.
        switch (c.category()) {
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Format:
        case QChar::Other_Surrogate: // unpaired
            hex("\\u", u, 4);
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace zor4log

#endif
