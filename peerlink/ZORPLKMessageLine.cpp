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
    return fromFields(fields[0], fields[1], fields[2], fields[3].toString());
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
