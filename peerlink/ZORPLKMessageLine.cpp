#include "ZORPLKMessageLine.h"

#include <QVector>

namespace {

const QString Separator = QStringLiteral(":^_^:");

bool readFlag(const QStringRef &field)
{
    // Lower-cased as the rule says, not case-folded.
    return !(field.isEmpty() || field == QLatin1String("0")
             || (field.size() == 5 && field.toString().toLower() == QLatin1String("false")));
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
    const QVector<QStringRef> fields = line.splitRef(Separator, Qt::KeepEmptyParts);
    if (fields.size() != 4)
        return std::nullopt;
    ZORPLKMessageLine parsed;
    parsed.category = fields[0].toInt(nullptr, 10);
    parsed.flag = readFlag(fields[1]);
    parsed.id = fields[2].toULongLong(nullptr, 10);
    parsed.payload = fields[3].toString();
    return parsed;
}
