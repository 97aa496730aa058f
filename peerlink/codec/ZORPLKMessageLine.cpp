// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORPLKMessageLine.h"

#include <QList>
#include <QStringView>

#include <limits>

namespace {

const QString Separator = QStringLiteral(":^_^:");
constexpr int SeparatorSize = 5;

bool separatorAt(const QChar *text, qsizetype at)
{
    return text[at + 1] == QLatin1Char('^') && text[at + 2] == QLatin1Char('_')
        && text[at + 3] == QLatin1Char('^') && text[at + 4] == QLatin1Char(':');
}

// Where the category, flag and id fields end: the first three separators, found left
// to right without overlaps as QString::split finds them. The fields before the payload
// are short: a plain loop finds them faster than a call into a vectorised search.
bool findHead(QStringView line, int (&at)[3])
{
    const QChar *text = line.data();
    const qsizetype last = line.size() - SeparatorSize; // the last place a separator fits
    int found = 0;
    qsizetype i = 0;
    while (found < 3) {
        while (i <= last && text[i] != QLatin1Char(':'))
            ++i;
        if (i > last)
            return false;
        if (separatorAt(text, i)) {
            at[found++] = int(i);
            i += SeparatorSize;
        } else {
            ++i;
        }
    }
    return true;
}

// Whether a separator starts at or after `from`; the payload, which may be long, gets
// the vectorised search.
bool holdsSeparator(QStringView line, qsizetype from)
{
    const QChar *text = line.data();
    const qsizetype last = line.size() - SeparatorSize;
    for (qsizetype i = from;;) {
        if (i > last)
            return false;
        const qsizetype colon = line.indexOf(QLatin1Char(':'), i);
        if (colon < 0 || colon > last)
            return false;
        if (separatorAt(text, colon))
            return true;
        i = colon + 1;
    }
}

// The three separators of a line that holds exactly three.
bool findSeparators(QStringView line, int (&at)[3])
{
    return findHead(line, at) && !holdsSeparator(line, at[2] + SeparatorSize);
}

bool readFlag(QStringView field)
{
    // Lower-cased as the rule says, not case-folded.
    return !(field.isEmpty() || field == QLatin1String("0")
        || (field.size() == 5 && field.toString().toLower() == QLatin1String("false")));
}

// A number field is read the same under every Qt, as Qt 5's QStringRef::toInt and
// toULongLong read it: the white space of QChar::isSpace (U+0009..U+000D, U+0020,
// U+0085, U+00A0 and Unicode's space, line and paragraph separators) is trimmed at
// both ends, then an optional sign and one or more ASCII digits must make up the
// rest; anything else, or a value out of range, reads as 0. Qt 6's conversions trim
// ASCII white space only and accept a trailing NUL, so they are not used.
std::optional<quint64> readDigits(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        const unsigned digit = unsigned(c.unicode()) - unsigned('0');
        if (digit > 9 || value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

int readCategory(QStringView field)
{
    QStringView text = field.trimmed();
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative || text.startsWith(QLatin1Char('+')))
        text = text.mid(1);
    const std::optional<quint64> magnitude = readDigits(text);
    const quint64 limit = quint64(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    if (!magnitude || *magnitude > limit)
        return 0;
    return negative ? int(-qint64(*magnitude)) : int(*magnitude);
}

quint64 readId(QStringView field)
{
    QStringView text = field.trimmed();
    if (text.startsWith(QLatin1Char('+')))
        text = text.mid(1);
    return readDigits(text).value_or(0);
}

// Fills everything but the payload; returns where the payload starts, or -1.
int parseHead(QStringView line, ZORPLKMessageLine &parsed)
{
    int at[3];
    if (!findSeparators(line, at))
        return -1;
    const int flagStart = at[0] + SeparatorSize;
    const int idStart = at[1] + SeparatorSize;
    parsed.category = readCategory(line.left(at[0]));
    parsed.flag = readFlag(line.mid(flagStart, at[1] - flagStart));
    parsed.id = readId(line.mid(idStart, at[2] - idStart));
    return at[2] + SeparatorSize;
}

ZORPLKMessageLine fromFields(
    QStringView category, QStringView flag, QStringView id, QString payload)
{
    ZORPLKMessageLine parsed;
    parsed.category = readCategory(category);
    parsed.flag = readFlag(flag);
    parsed.id = readId(id);
    parsed.payload = std::move(payload);
    return parsed;
}

} // namespace

const QString &ZORPLKMessageLine::separator() { return Separator; }

QString ZORPLKMessageLine::compose(int category, bool flag, quint64 id, const QString &payload)
{
    // Concatenated rather than formatted, so place markers in the payload stay as they are.
    return head(category, flag, id) + payload;
}

QString ZORPLKMessageLine::head(int category, bool flag, quint64 id)
{
    return QString::number(category) + Separator + (flag ? QLatin1Char('1') : QLatin1Char('0'))
        + Separator + QString::number(id) + Separator;
}

std::optional<ZORPLKMessageLine> ZORPLKMessageLine::parse(const QString &line)
{
    ZORPLKMessageLine parsed;
    const int payloadStart = parseHead(line, parsed);
    if (payloadStart < 0)
        return std::nullopt;
    parsed.payload = line.mid(payloadStart);
    return parsed;
}

std::optional<ZORPLKMessageLine> ZORPLKMessageLine::parse(QString &&line)
{
    ZORPLKMessageLine parsed;
    const int payloadStart = parseHead(line, parsed);
    if (payloadStart < 0)
        return std::nullopt;
    // The line becomes the payload: an unshared line moves its characters in place.
    parsed.payload = std::move(line);
    parsed.payload.remove(0, payloadStart);
    return parsed;
}

int ZORPLKMessageLine::headSize(QStringView firstChars)
{
    int at[3];
    return findHead(firstChars, at) ? at[2] + SeparatorSize : -1;
}

std::optional<ZORPLKMessageLine> ZORPLKMessageLine::parse(QString &&head, QString &&rest)
{
    if (head.isEmpty())
        return parse(std::move(rest));
    ZORPLKMessageLine parsed;
    // The head is the three fields and their separators, nothing of the payload.
    if (parseHead(head, parsed) != head.size())
        return std::nullopt;
    parsed.payload = std::move(rest);
    return parsed;
}

std::optional<ZORPLKMessageLine> ZORPLKMessageLine::parseFromHost(const QString &line)
{
    int starts[4] = { 0 };
    for (int i = 1; i < 4; ++i) {
        const int at = line.indexOf(Separator, starts[i - 1]);
        if (at < 0)
            return std::nullopt;
        starts[i] = at + Separator.size();
    }
    const auto field = [&](int i) {
        return QStringView(line).mid(starts[i], starts[i + 1] - Separator.size() - starts[i]);
    };
    return fromFields(field(0), field(1), field(2), line.mid(starts[3]));
}
