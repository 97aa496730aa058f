// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "faults/Fault.h"

#include <QHash>
#include <QRegularExpression>

#include <iterator>
#include <limits>

namespace plkpeer {

namespace {

    struct KindInfo
    {
        Fault::Kind kind;
        const char *name;
        const char *keys; // besides dir, p and category; a leading '!' marks a required key
    };

    const KindInfo Kinds[] = {
        { Fault::Kind::Latency, "latency", "!ms jitter" },
        { Fault::Kind::Bandwidth, "bandwidth", "!kbps" },
        { Fault::Kind::Slice, "slice", "!bytes gap" },
        { Fault::Kind::SplitAt, "split-at", "part gap" },
        { Fault::Kind::Stall, "stall", "!ms after" },
        { Fault::Kind::Close, "close", "!after" },
        { Fault::Kind::Reset, "reset", "!after" },
        { Fault::Kind::Corrupt, "corrupt", "part" },
        { Fault::Kind::Garbage, "garbage", "!bytes" },
        { Fault::Kind::Duplicate, "duplicate", "" },
        { Fault::Kind::DropLine, "drop-line", "" },
        { Fault::Kind::Late, "late", "!ms" },
    };

    const char *const PartNames[] = { "any", "marker", "length", "count", "body", "trailer" };

    std::optional<qint64> number(const QString &text, qint64 low, qint64 high)
    {
        bool ok = false;
        const qint64 value = text.toLongLong(&ok, 10);
        if (!ok || value < low || value > high || text.startsWith(QLatin1Char('+')))
            return std::nullopt;
        return value;
    }

} // namespace

QString Fault::kindName(Kind kind)
{
    for (const KindInfo &info : Kinds)
        if (info.kind == kind)
            return QLatin1String(info.name);
    return QString();
}

QString Fault::partName(Part part) { return QLatin1String(PartNames[int(part)]); }

QStringList Fault::kindNames()
{
    QStringList names;
    for (const KindInfo &info : Kinds)
        names << QLatin1String(info.name);
    return names;
}

bool Fault::touchesPackets() const
{
    return kind != Kind::Latency && kind != Kind::Bandwidth && kind != Kind::Slice;
}

std::optional<Fault> Fault::parse(const QString &text, QString *error)
{
    const auto fail = [&](const QString &what) {
        *error = QStringLiteral("bad --fault \"%1\": %2").arg(text, what);
        return std::nullopt;
    };
    const int colon = text.indexOf(QLatin1Char(':'));
    const QString name = text.left(colon);
    const KindInfo *info = nullptr;
    for (const KindInfo &candidate : Kinds)
        if (name == QLatin1String(candidate.name))
            info = &candidate;
    if (!info)
        return fail(QStringLiteral("unknown fault \"%1\" (the faults: %2)")
                        .arg(name, kindNames().join(QLatin1String(", "))));

    Fault fault;
    fault.kind = info->kind;
    fault.text = text;
    switch (fault.kind) {
    case Kind::SplitAt:
        fault.gapMs = 20;
        break;
    case Kind::Slice:
        fault.gapMs = 1;
        break;
    default:
        break;
    }
    QStringList keys = QString::fromLatin1(info->keys).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList required;
    for (QString &key : keys)
        if (key.startsWith(QLatin1Char('!')))
            required << (key = key.mid(1));
    keys << QStringLiteral("dir") << QStringLiteral("p") << QStringLiteral("category");

    QHash<QString, QString> values;
    if (colon >= 0) {
        for (const QString &item : text.mid(colon + 1).split(QLatin1Char(','))) {
            const int eq = item.indexOf(QLatin1Char('='));
            const QString key = item.left(eq);
            if (fault.kind == Kind::SplitAt && item == QLatin1String("boundary"))
                continue; // "at a packet's boundary", the default: any part
            if (eq < 0)
                return fail(QStringLiteral("\"%1\" is not key=value").arg(item));
            if (!keys.contains(key))
                return fail(QStringLiteral("\"%1\" is not a key of %2 (its keys: %3)")
                                .arg(key, name, keys.join(QLatin1String(", "))));
            if (values.contains(key))
                return fail(QStringLiteral("%1 is given twice").arg(key));
            values.insert(key, item.mid(eq + 1));
        }
    }
    for (const QString &key : qAsConst(required))
        if (!values.contains(key))
            return fail(QStringLiteral("%1 wants %2=").arg(name, key));

    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QString &key = it.key();
        const QString &value = it.value();
        const auto ms = [&](int *out, int low) {
            const auto n = number(value, low, MaxMs);
            if (n)
                *out = int(*n);
            return bool(n);
        };
        if (key == QLatin1String("dir")) {
            if (value == QLatin1String("up"))
                fault.up = true, fault.down = false;
            else if (value == QLatin1String("down"))
                fault.up = false, fault.down = true;
            else if (value == QLatin1String("both"))
                fault.up = fault.down = true;
            else
                return fail(QStringLiteral("dir wants up, down or both, not \"%1\"").arg(value));
        } else if (key == QLatin1String("p")) {
            bool ok = false;
            fault.probability = value.toDouble(&ok);
            if (!ok || !(fault.probability >= 0.0 && fault.probability <= 1.0))
                return fail(
                    QStringLiteral("p wants a probability from 0 to 1, not \"%1\"").arg(value));
        } else if (key == QLatin1String("category")) {
            const auto n = number(value, -2147483647 - 1, 2147483647);
            if (!n)
                return fail(
                    QStringLiteral("category wants a 32-bit number, not \"%1\"").arg(value));
            fault.anyCategory = false;
            fault.category = int(*n);
        } else if (key == QLatin1String("ms")) {
            if (!ms(&fault.ms, fault.kind == Kind::Latency ? 0 : 1))
                return fail(QStringLiteral("ms wants milliseconds from %1 to %2, not \"%3\"")
                                .arg(fault.kind == Kind::Latency ? 0 : 1)
                                .arg(MaxMs)
                                .arg(value));
        } else if (key == QLatin1String("jitter")) {
            if (!ms(&fault.jitterMs, 0))
                return fail(QStringLiteral("jitter wants milliseconds from 0 to %1, not \"%2\"")
                                .arg(MaxMs)
                                .arg(value));
        } else if (key == QLatin1String("gap")) {
            if (!ms(&fault.gapMs, 0))
                return fail(QStringLiteral("gap wants milliseconds from 0 to %1, not \"%2\"")
                                .arg(MaxMs)
                                .arg(value));
        } else if (key == QLatin1String("kbps")) {
            const auto n = number(value, 1, 100000000);
            if (!n)
                return fail(QStringLiteral("kbps wants kilobits a second from 1 to 100000000, "
                                           "not \"%1\"")
                                .arg(value));
            fault.kbps = int(*n);
        } else if (key == QLatin1String("bytes") && fault.kind == Kind::Slice) {
            const auto range = QRegularExpression(QStringLiteral("^(\\d+)-(\\d+)$")).match(value);
            const qint64 low =
                range.hasMatch() ? number(range.captured(1), 1, MaxBytes).value_or(0) : 0;
            const qint64 high =
                range.hasMatch() ? number(range.captured(2), 1, MaxBytes).value_or(0) : 0;
            if (low == 0 || high == 0 || low > high)
                return fail(QStringLiteral("bytes wants a range A-B with 1 <= A <= B <= %1, "
                                           "not \"%2\"")
                                .arg(MaxBytes)
                                .arg(value));
            fault.minBytes = int(low);
            fault.maxBytes = int(high);
        } else if (key == QLatin1String("bytes")) {
            const auto n = number(value, 1, 65536);
            if (!n)
                return fail(
                    QStringLiteral("bytes wants a number from 1 to 65536, not \"%1\"").arg(value));
            fault.bytes = int(*n);
        } else if (key == QLatin1String("after") && fault.kind == Kind::Stall) {
            const auto n = number(value, 0, 2147483647);
            if (!n)
                return fail(QStringLiteral("after wants a number of lines, not \"%1\"").arg(value));
            fault.after = *n;
        } else if (key == QLatin1String("after")) {
            const auto count =
                QRegularExpression(QStringLiteral("^(\\d+)(bytes|lines)$")).match(value);
            const auto n = count.hasMatch()
                ? number(count.captured(1), 0, std::numeric_limits<qint64>::max())
                : std::nullopt;
            if (!n)
                return fail(QStringLiteral("after wants N bytes or N lines, as 100bytes or "
                                           "3lines, not \"%1\"")
                                .arg(value));
            fault.after = *n;
            fault.afterLines = count.captured(2) == QLatin1String("lines");
        } else if (key == QLatin1String("part")) {
            int index = -1;
            for (int i = 0; i < int(std::size(PartNames)); ++i)
                if (value == QLatin1String(PartNames[i]))
                    index = i;
            if (index < 0)
                return fail(QStringLiteral("part wants marker, length, count, body, trailer or "
                                           "any, not \"%1\"")
                                .arg(value));
            fault.part = Part(index);
        }
    }
    return fault;
}

quint64 Random::next()
{
    quint64 z = (m_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

qint64 Random::between(qint64 low, qint64 high)
{
    if (high <= low)
        return low;
    return low + qint64(next() % (quint64(high - low) + 1));
}

bool Random::chance(double p)
{
    if (p >= 1.0)
        return true;
    return double(next() >> 11) * (1.0 / 9007199254740992.0) < p;
}

quint64 Random::derive(quint64 seed, quint64 a, quint64 b, quint64 c)
{
    Random random(seed ^ (a * 0x100000001b3ULL));
    random.m_state ^= random.next() + b;
    random.m_state ^= random.next() + c;
    return random.next();
}

} // namespace plkpeer
