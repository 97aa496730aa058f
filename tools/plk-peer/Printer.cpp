// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "Printer.h"

#include "CatalogueNames.h"
#include "ZORPLKMessageLine.h"
#include "script/Step.h"

#include <QJsonDocument>

namespace plkpeer {

namespace {

    // Turns what happens on the link and in the script into a transcript on one FILE stream. Each
    // event method branches on m_json: it hands either a set of fields to emitJson() or a finished
    // sentence to emitText(), and both stamp it from the same clock, flush, and leave one record
    // per event. The text form of the listening event is the exception and is written directly.
    // Static helpers turn payloads, raw bytes and drop reasons into printable text, and
    // rawContents() runs a throwaway decoder to explain raw bytes.
    const char *directionText(Printer::Direction direction)
    {
        return direction == Printer::Direction::HostToPlk ? "host -> plk" : "plk -> host";
    }

    // Ids beyond 2^53 do not survive a JSON number; they go out as text instead.
    QJsonValue idValue(quint64 id)
    {
        // 9007199254740992 (2^53) still goes out as a number; 9007199254740993 would round to it
        // as a double, so it becomes a string. Readers of the JSON must accept both types.
        if (id <= (quint64(1) << 53))
            return QJsonValue(double(id));
        return QJsonValue(QString::number(id));
    }

} // namespace

Printer::Printer(std::FILE *out)
    : m_out(out)
{
    // Every time stamp counts from here, so times are relative to the printer's construction, not
    // to the first connection.
    m_clock.start();
}

QString Printer::escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        // Doubling the backslash keeps the output unambiguous: a real newline shows as \n, while a
        // backslash followed by the letter n shows as \\n.
        case '\\':
            out += QLatin1String("\\\\");
            break;
        default:
            // Two hex digits are enough because only values below 0x20 and 0x7f get here; escape,
            // for example, becomes \x1b. Characters above 0x7f pass through unchanged.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QString Printer::escapedBytes(const QByteArray &bytes, int limit)
{
    QString out;
    // The limit counts input bytes, not output characters: one unprintable byte takes four
    // characters.
    const int n = qMin(bytes.size(), limit);
    for (int i = 0; i < n; ++i) {
        const uchar b = uchar(bytes.at(i));
        // The quote is escaped here, unlike in escaped(), because raw() puts the result between
        // quotes. Bytes from 0x80 up are shown in hex, as no text encoding is assumed for them.
        if (b == '\\')
            out += QLatin1String("\\\\");
        else if (b == '"')
            out += QLatin1String("\\\"");
        else if (b >= 0x20 && b < 0x7f)
            out += QLatin1Char(char(b));
        else
            out += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    // With a limit of 80, 100 bytes end in "...(20 more)".
    if (n < bytes.size())
        out += QStringLiteral("...(%1 more)").arg(bytes.size() - n);
    return out;
}

QString Printer::dropReason(ZORPLKPacketCodec::Drop reason)
{
    // These texts go into the JSON "reason" field as well as the readable transcript, so rewording
    // one changes both outputs. A value without a case falls through to "unknown".
    switch (reason) {
    case ZORPLKPacketCodec::Drop::StrayBytes:
        return QStringLiteral("stray bytes outside a packet");
    case ZORPLKPacketCodec::Drop::BadHeader:
        return QStringLiteral("bad header: the length is not a number");
    case ZORPLKPacketCodec::Drop::BadTrailer:
        return QStringLiteral("bad trailer: no PACKET_END where the length points");
    }
    return QStringLiteral("unknown");
}

QString Printer::hexdumpText(const QByteArray &bytes)
{
    QString out;
    // Each row covers 16 bytes and ends in a newline, the last one included, which is why the
    // callers chop one character. 18 bytes give rows at 0000 and 0010, the second with 2 bytes and
    // 14 blanks.
    for (int row = 0; row < bytes.size(); row += 16) {
        QString hex, text;
        for (int i = row; i < row + 16; ++i) {
            if (i < bytes.size()) {
                const uchar b = uchar(bytes.at(i));
                hex += QStringLiteral("%1 ").arg(b, 2, 16, QLatin1Char('0'));
                text += (b >= 0x20 && b < 0x7f) ? QLatin1Char(char(b)) : QLatin1Char('.');
            } else {
                // Three spaces match the width of "xx ", so the text column of a short last row
                // stays aligned.
                hex += QLatin1String("   ");
            }
        }
        // hex and text go in one arg() call: the dumped bytes may themselves spell "%3", and a
        // separate later call would replace it.
        out += QStringLiteral("    %1  %2 |%3|\n").arg(row, 4, 16, QLatin1Char('0')).arg(hex, text);
    }
    return out;
}

void Printer::emitText(const QString &text)
{
    // 1234 ms gives "[  1.234] ". The text is appended rather than passed to arg(), so percent
    // signs in it stay as they are.
    const QString stamped = QStringLiteral("[%1] ").arg(m_clock.elapsed() / 1000.0, 7, 'f', 3)
        + text + QLatin1Char('\n');
    std::fputs(stamped.toUtf8().constData(), m_out);
    // Flushing after each event lets a program reading through a pipe see it at once instead of
    // when the buffer fills.
    std::fflush(m_out);
}

void Printer::emitJson(const QString &event, QJsonObject fields)
{
    // fields is a by-value copy, so these inserts do not reach the caller. "event" and "time" are
    // reserved: a caller's field of the same name would be overwritten.
    fields.insert(QStringLiteral("event"), event);
    fields.insert(QStringLiteral("time"), m_clock.elapsed() / 1000.0);
    std::fputs(QJsonDocument(fields).toJson(QJsonDocument::Compact).constData(), m_out);
    // Compact JSON has no line break of its own, so this newline is what separates one record from
    // the next.
    std::fputc('\n', m_out);
    std::fflush(m_out);
}

void Printer::listening(quint16 port)
{
    if (m_json) {
        emitJson(QStringLiteral("listening"),
            { { QStringLiteral("address"), QStringLiteral("127.0.0.1") },
                { QStringLiteral("port"), int(port) } });
        return;
    }
    // Unstamped and first, so that scripts can read the port from it.
    std::fprintf(m_out, "listening on 127.0.0.1:%u\n", unsigned(port));
    std::fflush(m_out);
}

void Printer::connected(const QString &peer)
{
    if (m_json)
        emitJson(QStringLiteral("connected"), { { QStringLiteral("peer"), peer } });
    else
        emitText(QStringLiteral("host connected from %1").arg(peer));
}

void Printer::refused(const QString &peer)
{
    if (m_json)
        emitJson(QStringLiteral("refused"), { { QStringLiteral("peer"), peer } });
    else
        emitText(QStringLiteral("refused a second host from %1: one host at a time").arg(peer));
}

void Printer::disconnected(int incompleteBytes)
{
    if (m_json) {
        emitJson(QStringLiteral("disconnected"),
            { { QStringLiteral("incompleteBytes"), incompleteBytes } });
        return;
    }
    // The text mentions leftover bytes only when there are some; the JSON record carries the count
    // even when it is 0.
    if (incompleteBytes > 0)
        emitText(QStringLiteral("host disconnected; %1 bytes left that never made a packet")
                     .arg(incompleteBytes));
    else
        emitText(QStringLiteral("host disconnected"));
}

void Printer::line(Direction direction, const QString &text, const QByteArray &packet)
{
    // Read as each side reads it: PLK splits the host's lines at their first three
    // separators, the host drops PLK's lines that do not have exactly four fields.
    const auto parsed = direction == Direction::HostToPlk ? ZORPLKMessageLine::parseFromHost(text)
                                                          : ZORPLKMessageLine::parse(text);
    if (m_json) {
        QJsonObject fields { { QStringLiteral("direction"),
            QLatin1String(directionText(direction)) } };
        if (parsed) {
            fields.insert(QStringLiteral("category"), parsed->category);
            const QString name = CatalogueNames::className(parsed->category);
            // "name" is optional in the record: it is left out for lines from PLK and for
            // categories the catalogue does not hold.
            if (!name.isNull() && direction == Direction::HostToPlk)
                fields.insert(QStringLiteral("name"), name);
            fields.insert(QStringLiteral("flag"), parsed->flag ? 1 : 0);
            fields.insert(QStringLiteral("id"), idValue(parsed->id));
            fields.insert(QStringLiteral("payload"), parsed->payload);
        } else {
            // A malformed record has none of category, flag, id or payload. It carries the field
            // count, which is the number of separators plus one, and the unescaped line, since the
            // JSON writer does its own escaping.
            fields.insert(QStringLiteral("malformed"), true);
            fields.insert(
                QStringLiteral("fields"), int(text.split(ZORPLKMessageLine::separator()).size()));
            fields.insert(QStringLiteral("line"), text);
        }
        if (m_hexdump)
            fields.insert(QStringLiteral("packet"), QString::fromLatin1(packet.toHex()));
        emitJson(QStringLiteral("line"), fields);
        return;
    }
    QString shown;
    if (parsed) {
        // Outbound categories are the catalogue's; PLK's own numbers belong to the host.
        const QString name = direction == Direction::HostToPlk
            ? CatalogueNames::className(parsed->category)
            : QString();
        // The payload is the only free text here and is filled in last, so a "%1" inside it is not
        // taken for a placeholder by a later arg().
        shown = QStringLiteral("%1  %2%3  flag=%4 id=%5  payload: %6")
                    .arg(QLatin1String(directionText(direction)))
                    .arg(parsed->category)
                    .arg(name.isNull() ? QString() : QLatin1Char(' ') + name)
                    .arg(parsed->flag ? 1 : 0)
                    .arg(parsed->id)
                    .arg(escaped(parsed->payload));
    } else {
        shown = QStringLiteral("%1  malformed line (%2 fields, not 4): %3")
                    .arg(QLatin1String(directionText(direction)))
                    .arg(text.split(ZORPLKMessageLine::separator()).size())
                    .arg(escaped(text));
    }
    // The dump starts on its own line under the same stamp; its final newline is chopped because
    // emitText() adds one.
    if (m_hexdump)
        shown += QLatin1Char('\n') + hexdumpText(packet).chopped(1);
    emitText(shown);
}

void Printer::raw(const QByteArray &bytes)
{
    if (m_json) {
        emitJson(QStringLiteral("raw"),
            { { QStringLiteral("direction"), QLatin1String(directionText(Direction::PlkToHost)) },
                { QStringLiteral("bytes"), bytes.size() },
                { QStringLiteral("hex"), QString::fromLatin1(bytes.toHex()) } });
        return;
    }
    // Only this readable form is cut at 80 bytes; the JSON record holds them all in hex. The last
    // two texts share one arg() call, so a "%3" among the bytes stays text.
    QString shown = QStringLiteral("plk -> host  raw %1 bytes: \"%2\"%3")
                        .arg(bytes.size())
                        .arg(escapedBytes(bytes, 80), rawContents(bytes));
    if (m_hexdump)
        shown += QLatin1Char('\n') + hexdumpText(bytes).chopped(1);
    emitText(shown);
}

QString Printer::rawContents(const QByteArray &bytes)
{
    // What a decoder makes of these bytes alone; in the stream they join the bytes
    // around them, which is the point of sending them raw.
    ZORPLKPacketCodec codec;
    QStringList parts;
    // The handler is set before any bytes go in, so that drops are recorded from the first byte
    // on. It appends to the same list as the packets below.
    codec.setDropHandler([&parts](int count, ZORPLKPacketCodec::Drop reason) {
        parts << QStringLiteral("%1 bytes dropped (%2)").arg(count).arg(dropReason(reason));
    });
    codec.append(bytes);
    // The bytes may hold several packets, so lines are taken until none is left; what remains
    // buffered after that is the incomplete tail.
    while (const auto line = codec.takeLine())
        parts << QStringLiteral("packet \"%1\"").arg(escaped(*line));
    if (codec.bufferedBytes() > 0)
        parts << QStringLiteral("%1 bytes waiting for more").arg(codec.bufferedBytes());
    // The leading newline puts this reading on a second, indented line of the same transcript
    // entry.
    return QStringLiteral("\n             read alone: ") + parts.join(QLatin1String(", "));
}

void Printer::dropped(int bytes, ZORPLKPacketCodec::Drop reason, Direction direction)
{
    if (m_json)
        emitJson(QStringLiteral("dropped"),
            { { QStringLiteral("direction"), QLatin1String(directionText(direction)) },
                { QStringLiteral("bytes"), bytes },
                { QStringLiteral("reason"), dropReason(reason) } });
    else
        emitText(QStringLiteral("%1  dropped %2 bytes: %3")
                     .arg(QLatin1String(directionText(direction)))
                     .arg(bytes)
                     .arg(dropReason(reason)));
}

void Printer::step(int index, const Step &step, bool ok, const QString &reason)
{
    if (m_json) {
        // "line" is a line number in the script here, whereas in a malformed "line" event the same
        // key holds the text of the message.
        QJsonObject fields { { QStringLiteral("step"), index },
            { QStringLiteral("line"), step.lineNumber }, { QStringLiteral("text"), step.source },
            { QStringLiteral("ok"), ok } };
        // The key is present only when there is a reason, whatever "ok" says.
        if (!reason.isEmpty())
            fields.insert(QStringLiteral("reason"), reason);
        emitJson(QStringLiteral("step"), fields);
        return;
    }
    // The step's text and the reason go in one arg() call: a "%1" they hold is text.
    emitText(QStringLiteral("step %1 (line %2) %3: %4%5")
                 .arg(index)
                 .arg(step.lineNumber)
                 .arg(ok ? QStringLiteral("ok") : QStringLiteral("FAILED"), step.source,
                     reason.isEmpty() ? QString() : QStringLiteral(" -- ") + reason));
}

// The text is printed as given, without escaped(): if it holds line breaks, only its first line
// carries a stamp.
void Printer::note(const QString &text)
{
    if (m_json)
        emitJson(QStringLiteral("note"), { { QStringLiteral("text"), text } });
    else
        emitText(text);
}

// The status appears only in the JSON record; the readable form prints the summary alone. Nothing
// here ends the program.
void Printer::done(int status, const QString &summary)
{
    if (m_json)
        emitJson(QStringLiteral("done"),
            { { QStringLiteral("status"), status }, { QStringLiteral("summary"), summary } });
    else
        emitText(summary);
}

void Printer::seed(quint64 seed)
{
    // A seed above 2^53 goes out as a string through idValue(), because a rounded seed would not
    // repeat the same draws.
    if (m_json)
        emitJson(QStringLiteral("seed"), { { QStringLiteral("seed"), idValue(seed) } });
    else
        emitText(QStringLiteral("seed %1 (the same faults again: --seed %1)").arg(seed));
}

void Printer::fault(const QString &name, Direction direction, int packet, const QString &detail)
{
    if (m_json) {
        emitJson(QStringLiteral("fault"),
            { { QStringLiteral("name"), name },
                { QStringLiteral("direction"), QLatin1String(directionText(direction)) },
                { QStringLiteral("packet"), packet }, { QStringLiteral("detail"), detail } });
        return;
    }
    // Packet 0 drops the "on packet" part from the text, while the JSON record states the 0. All
    // four texts go in one arg() call, so a placeholder inside the name or detail is left alone.
    emitText(QStringLiteral("%1  fault %2%3: %4")
                 .arg(QLatin1String(directionText(direction)), name,
                     packet > 0 ? QStringLiteral(" on packet %1").arg(packet) : QString(), detail));
}

} // namespace plkpeer
