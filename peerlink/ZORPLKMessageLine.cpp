#include "ZORPLKMessageLine.h"

namespace {

const QString Separator = QStringLiteral(":^_^:");
constexpr int SeparatorSize = 5;

bool separatorAt(const QChar *text, qsizetype at)
{
    return text[at + 1] == QLatin1Char('^') && text[at + 2] == QLatin1Char('_')
        && text[at + 3] == QLatin1Char('^') && text[at + 4] == QLatin1Char(':');
}

// Where the category, flag and id fields end: the three separators of a line that holds
// exactly three, found left to right without overlaps as QString::split finds them.
// The fields before the payload are short: a plain loop finds their separators faster
// than a call into a vectorised search; the payload, which may be long, gets that one.
bool findSeparators(QStringView line, int (&at)[3])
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
    // The payload must hold no separator.
    for (;;) {
        if (i > last)
            return true;
        const qsizetype colon = line.indexOf(QLatin1Char(':'), i);
        if (colon < 0 || colon > last)
            return true;
        if (separatorAt(text, colon))
            return false;
        i = colon + 1;
    }
}

// Plain decimal digits, the usual case, are read directly; anything else (blanks, a sign,
// an overflow) goes through QString's own conversion, whose rules define the field.
template <typename T, int MaxPlainDigits>
T readNumber(QStringView field, T (*general)(const QString &))
{
    if (field.isEmpty() || field.size() > MaxPlainDigits)
        return general(field.toString());
    T value = 0;
    for (const QChar c : field) {
        const unsigned digit = unsigned(c.unicode()) - unsigned('0');
        if (digit > 9)
            return general(field.toString());
        value = value * 10 + T(digit);
    }
    return value;
}

int generalInt(const QString &text) { return text.toInt(nullptr, 10); }

quint64 generalULongLong(const QString &text) { return text.toULongLong(nullptr, 10); }

bool readFlag(QStringView field)
{
    // Lower-cased as the rule says, not case-folded.
    return !(field.isEmpty() || field == QLatin1String("0")
        || (field.size() == 5 && field.toString().toLower() == QLatin1String("false")));
}

// Fills everything but the payload; returns where the payload starts, or -1.
int parseHead(QStringView line, ZORPLKMessageLine &parsed)
{
    int at[3];
    if (!findSeparators(line, at))
        return -1;
    const int flagStart = at[0] + SeparatorSize;
    const int idStart = at[1] + SeparatorSize;
    // Nine digits always fit an int, nineteen a quint64.
    parsed.category = readNumber<int, 9>(line.left(at[0]), generalInt);
    parsed.flag = readFlag(line.mid(flagStart, at[1] - flagStart));
    parsed.id = readNumber<quint64, 19>(line.mid(idStart, at[2] - idStart), generalULongLong);
    return at[2] + SeparatorSize;
}

} // namespace

const QString &ZORPLKMessageLine::separator() { return Separator; }

QString ZORPLKMessageLine::compose(int category, bool flag, quint64 id, const QString &payload)
{
    // Concatenated rather than formatted, so place markers in the payload stay as they are.
    return QString::number(category) + Separator + (flag ? QLatin1Char('1') : QLatin1Char('0'))
        + Separator + QString::number(id) + Separator + payload;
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
