#include "ZORPLKMessageLine.h"

#include <QList>
#include <QStringView>

#include <limits>

namespace {

const QString Separator = QStringLiteral(":^_^:");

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

} // namespace

const QString &ZORPLKMessageLine::separator()
{
    return Separator;
}

QString ZORPLKMessageLine::compose(int category, bool flag, quint64 id, const QString &payload)
{
    // Concatenated rather than formatted, so place markers in the payload stay as they are.
    return QString::number(category) + Separator + (flag ? QLatin1Char('1') : QLatin1Char('0'))
            + Separator + QString::number(id) + Separator + payload;
}

std::optional<ZORPLKMessageLine> ZORPLKMessageLine::parse(const QString &line)
{
    const QList<QStringView> fields = QStringView(line).split(Separator, Qt::KeepEmptyParts);
    if (fields.size() != 4)
        return std::nullopt;
    ZORPLKMessageLine parsed;
    parsed.category = readCategory(fields[0]);
    parsed.flag = readFlag(fields[1]);
    parsed.id = readId(fields[2]);
    parsed.payload = fields[3].toString();
    return parsed;
}
