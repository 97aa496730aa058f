// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// Target for the message line parser and the chat client's dispatch (its line router,
// the code the client hands each received line to): the input is any text received as
// a line. ZORPLKMessageLine::parse must agree with a second, plain reading of the line
// rules written here, and the router must hand the line to exactly the receiver those
// rules name: the pending acceptor for an answer, else the creator of its category,
// else nobody.
//
// Input layout: byte 0 even: the rest is UTF-8; odd: the rest is UTF-16 code units
// (an odd last byte is ignored), so unpaired surrogates and any code unit occur.

#include "ZORLogging.h"
#include "ZORPLKLineRouter_p.h"
#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"
#include "ZORPLKRequestTable_p.h"
#include "ZORReleaseQueue_p.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>

namespace {

[[noreturn]] void fail(const char *what, const QString &line)
{
    std::fprintf(stderr, "line check failed: %s\n  line: %s\n", what, qPrintable(line.left(200)));
    std::abort();
}

// ---- the plain reading ----

QStringList splitFields(const QString &line)
{
    static const QString Separator = QStringLiteral(":^_^:");
    QStringList fields;
    int from = 0;
    for (;;) {
        const int at = line.indexOf(Separator, from);
        if (at < 0)
            break;
        fields.append(line.mid(from, at - from));
        from = at + Separator.size();
    }
    fields.append(line.mid(from));
    return fields;
}

// One or more decimal digits and nothing else, within 64 bits.
std::optional<quint64> plainDigits(const QString &digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const quint64 digit = quint64(c.unicode() - '0');
        if (value > (quint64(ULLONG_MAX) - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Decimal text with optional blanks around it and an optional sign; anything else,
// or a value out of range, reads as 0.
std::optional<qint64> plainSigned(const QString &text, qint64 low, qint64 high)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-'))) {
        negative = t.at(0) == QLatin1Char('-');
        t.remove(0, 1);
    }
    const std::optional<quint64> digits = plainDigits(t);
    if (!digits)
        return std::nullopt;
    const quint64 value = *digits;
    if (negative) {
        if (value > quint64(-(low + 1)) + 1)
            return std::nullopt;
        return value == 0 ? 0 : -qint64(value - 1) - 1;
    }
    if (value > quint64(high))
        return std::nullopt;
    return qint64(value);
}

std::optional<quint64> plainUnsigned(const QString &text)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    return plainDigits(t);
}

bool plainFlag(const QString &field)
{
    const QString lower = field.toLower();
    return !(lower.isEmpty() || lower == QLatin1String("0") || lower == QLatin1String("false"));
}

// ---- the receivers ----

struct Delivery
{
    QString receiver; // "pending:<id>" or "creator:<category>"
    QString payload;
    quint64 id = 0;
};
std::optional<Delivery> g_delivery;
int g_deliveries = 0;

void record(const QString &receiver, const QString &payload, quint64 id)
{
    ++g_deliveries;
    g_delivery = Delivery { receiver, payload, id };
}

class RecordingAcceptor : public IPLKMessageAcceptor
{
public:
    explicit RecordingAcceptor(QString name)
        : m_name(std::move(name))
    {
    }
    void Accept(const QString &payload, quint64 id) override { record(m_name, payload, id); }

private:
    QString m_name;
};

class RecordingCreator : public IZORFactoryCreator<IPLKMessageAcceptor, IPLKMessageParam>
{
public:
    explicit RecordingCreator(int category)
        : m_category(category)
    {
    }
    std::shared_ptr<IPLKMessageAcceptor> Create(IPLKMessageParam *) override
    {
        return std::make_shared<RecordingAcceptor>(QStringLiteral("creator:%1").arg(m_category));
    }

private:
    int m_category;
};

// A creator that makes nothing: its category's lines are dropped.
class EmptyCreator : public IZORFactoryCreator<IPLKMessageAcceptor, IPLKMessageParam>
{
public:
    std::shared_ptr<IPLKMessageAcceptor> Create(IPLKMessageParam *) override { return {}; }
};

const int CreatorCategories[] = { 0, 1, -1, 7, 10015, INT_MAX, INT_MIN };
std::set<quint64> g_pending; // ids whose acceptors still wait, as the rules say

struct Link
{
    ZORPLKRequestTable requests;
    ZORPLKChatClient::FactoryCenter creators;
    zor4log::DropLog drops;
    ZORReleaseQueue releases;
    ZORPLKLineRouter router { requests, creators, drops, releases };
};

Link &setUp()
{
    static int argc = 1;
    static char name[] = "line_fuzz";
    static char *argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    static Link link;
    for (const int category : CreatorCategories)
        link.creators.Register(
            EnMessageFromPLKCategory(category), std::make_shared<RecordingCreator>(category));
    // Categories 8 and 9 have a creator that makes nothing and an empty creator pointer.
    link.creators.Register(EnMessageFromPLKCategory(8), std::make_shared<EmptyCreator>());
    link.creators.Register(EnMessageFromPLKCategory(9), {});
    // As the client's sends leave them: the ids 1 to 8 are issued and stay pending.
    for (quint64 id = 1; id <= 8; ++id) {
        link.requests.await(link.requests.open(
            0, std::make_shared<RecordingAcceptor>(QStringLiteral("pending:%1").arg(id))));
        g_pending.insert(id);
    }
    return link;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Link &link = setUp();
    if (size == 0)
        return 0;
    const char *text = reinterpret_cast<const char *>(data + 1);
    const int textSize = int(size - 1);
    QString line;
    if (data[0] & 1) {
        line.resize(textSize / 2);
        std::memcpy(line.data(), text, size_t(textSize / 2) * 2);
    } else {
        line = QString::fromUtf8(text, textSize);
    }

    // The parser against the plain reading.
    const QStringList fields = splitFields(line);
    const std::optional<ZORPLKMessageLine> parsed = ZORPLKMessageLine::parse(line);
    if (parsed.has_value() != (fields.size() == 4))
        fail("accepted a line without exactly four fields, or refused one with four", line);
    if (parsed) {
        if (parsed->category != plainSigned(fields[0], INT_MIN, INT_MAX).value_or(0))
            fail("category", line);
        if (parsed->flag != plainFlag(fields[1]))
            fail("flag", line);
        if (parsed->id != plainUnsigned(fields[2]).value_or(0))
            fail("id", line);
        if (parsed->payload != fields[3])
            fail("payload", line);
        // What the host writes reads back the same, whatever the payload holds
        // short of the separator.
        if (!fields[3].contains(ZORPLKMessageLine::separator())) {
            const auto again = ZORPLKMessageLine::parse(ZORPLKMessageLine::compose(
                parsed->category, parsed->flag, parsed->id, parsed->payload));
            if (!again || again->category != parsed->category || again->flag != parsed->flag
                || again->id != parsed->id || again->payload != parsed->payload)
                fail("composed line does not read back", line);
        }
    }

    // The dispatch against the rules.
    std::optional<Delivery> expected;
    if (parsed) {
        const int category = parsed->category;
        if (!parsed->flag && g_pending.count(parsed->id)) {
            expected = Delivery { QStringLiteral("pending:%1").arg(parsed->id), parsed->payload,
                parsed->id };
            g_pending.erase(parsed->id);
        } else if (std::find(std::begin(CreatorCategories), std::end(CreatorCategories), category)
            != std::end(CreatorCategories)) {
            expected = Delivery { QStringLiteral("creator:%1").arg(category), parsed->payload,
                parsed->flag ? parsed->id : 0 };
        }
    }
    g_delivery.reset();
    g_deliveries = 0;
    link.router.route(QString(), QString(line),
        ZORPLKPacketCodec::HeaderSize + 4 + 2 * int(line.size()) + ZORPLKPacketCodec::TrailerSize);
    if (g_deliveries > 1)
        fail("line delivered more than once", line);
    if (expected.has_value() != g_delivery.has_value())
        fail(expected ? "line not delivered" : "line delivered though nobody should get it", line);
    if (expected
        && (expected->receiver != g_delivery->receiver || expected->payload != g_delivery->payload
            || expected->id != g_delivery->id))
        fail("line delivered to the wrong receiver or with the wrong fields", line);
    return 0;
}
