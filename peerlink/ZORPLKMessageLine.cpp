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

ZORPLKMessageLine fromFields(
    const QStringRef &category, const QStringRef &flag, const QStringRef &id, QString payload)
{
    ZORPLKMessageLine parsed;
    parsed.category = category.toInt(nullptr, 10);
    parsed.flag = readFlag(flag);
    parsed.id = id.toULongLong(nullptr, 10);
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
    const QVector<QStringRef> fields = line.splitRef(Separator, Qt::KeepEmptyParts);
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
        return line.midRef(starts[i], starts[i + 1] - Separator.size() - starts[i]);
    };
    return fromFields(field(0), field(1), field(2), line.mid(starts[3]));
}
