// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "proxy/Recorder.h"

#include "ZORPLKMessageLine.h"
#include "script/ScriptParser.h"

#include <QDateTime>

namespace plkpeer {

namespace {

    constexpr qint64 MaxMs = 3600000; // the scenario language's longest time

    bool isControl(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }

    bool hasControl(const QString &text)
    {
        for (const QChar c : text)
            if (isControl(c))
                return true;
        return false;
    }

    // The scenario is UTF-8: a lone surrogate would not read back as it was.
    bool survivesUtf8(const QString &text) { return QString::fromUtf8(text.toUtf8()) == text; }

} // namespace

bool Recorder::open(const QString &path, QString *error)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = m_file.errorString();
        return false;
    }
    m_clock.start();
    comment(QStringLiteral("PLK's side of a conversation recorded by plk-peer --proxy on %1%2.")
                .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate),
                    m_description.isEmpty() ? QString() : QStringLiteral(", ") + m_description));
    comment(QStringLiteral("Replay it against the host with: plk-peer --script FILE"));
    return true;
}

void Recorder::write(const QString &text)
{
    if (!m_file.isOpen())
        return;
    const QByteArray line = text.toUtf8() + '\n';
    m_file.write(line);
    m_file.flush(); // a crash of either side leaves every step seen so far
    if (m_unfinishedAt >= 0)
        m_sinceUnfinished += line;
}

// The host is about to be heard from while PLK's bytes of an unfinished packet wait:
// those bytes reached the host first, so this is where their step goes if the
// packet never ends.
void Recorder::markUnfinishedPlkBytes()
{
    if (m_unfinishedAt < 0 && m_plkPos < m_plkBytes.size() && m_file.isOpen()) {
        m_unfinishedAt = m_file.pos();
        m_sinceUnfinished.clear();
    }
}

// PLK's bytes made a step of their own: nothing waits for the mark any more.
void Recorder::clearUnfinishedMark()
{
    m_unfinishedAt = -1;
    m_sinceUnfinished.clear();
}

void Recorder::comment(const QString &text)
{
    write(QStringLiteral("# ") + Printer::escaped(text));
}

qint64 Recorder::sinceLastEvent()
{
    const qint64 now = m_clock.elapsed();
    const qint64 gap = now - m_lastEventMs;
    m_lastEventMs = now;
    return gap;
}

// A host that took its time when recorded gets twice that on replay.
int Recorder::withinFor(qint64 gapMs) const
{
    return int(qBound(qint64(DefaultWithinMs), 2 * gapMs, MaxMs));
}

void Recorder::hostConnected(const QString &peer)
{
    ++m_sessions;
    m_openRequests.clear();
    m_requestOrder.clear();
    m_lastExpectIsRequest = false;
    m_plkBytes.clear();
    m_plkPos = 0;
    clearUnfinishedMark();
    write(QString());
    comment(m_sessions == 1 ? QStringLiteral("A host connected from %1.").arg(peer)
                            : QStringLiteral("Host %1 connected from %2; the steps below wait "
                                             "for it.")
                                  .arg(m_sessions)
                                  .arg(peer));
    sinceLastEvent();
}

void Recorder::plkUnavailable(quint16 plkPort, const QString &reason)
{
    comment(QStringLiteral("PLK was not listening on 127.0.0.1:%1 (%2): the host's connection "
                           "was closed at once.")
                .arg(plkPort)
                .arg(reason));
    write(QStringLiteral("close"));
}

void Recorder::bytes(Direction direction, const QByteArray &bytes)
{
    if (direction != Direction::PlkToHost)
        return;
    if (m_plkPos == m_plkBytes.size()) {
        m_plkBytes = bytes;
        m_plkPos = 0;
    } else {
        m_plkBytes.append(bytes);
    }
}

QByteArray Recorder::takePlkBytes(int count)
{
    const QByteArray taken = m_plkBytes.mid(m_plkPos, count);
    m_plkPos += taken.size();
    if (m_plkPos >= m_plkBytes.size() / 2) {
        m_plkBytes.remove(0, m_plkPos);
        m_plkPos = 0;
    }
    return taken;
}

void Recorder::line(Direction direction, const QString &line, const QByteArray &packet)
{
    if (direction == Direction::HostToPlk) {
        hostLine(line);
        return;
    }
    takePlkBytes(packet.size());
    clearUnfinishedMark();
    plkLine(line, packet);
}

void Recorder::dropped(Direction direction, int bytes, ZORPLKPacketCodec::Drop reason)
{
    if (direction == Direction::HostToPlk) {
        markUnfinishedPlkBytes();
        comment(QStringLiteral("host -> plk  dropped %1 bytes: %2")
                    .arg(bytes)
                    .arg(Printer::dropReason(reason)));
        sinceLastEvent();
        return;
    }
    const QByteArray raw = takePlkBytes(bytes);
    clearUnfinishedMark();
    pauseBeforePlk();
    comment(QStringLiteral("plk -> host  %1 bytes that the host drops: %2")
                .arg(bytes)
                .arg(Printer::dropReason(reason)));
    writeRaw(raw);
}

void Recorder::hostLine(const QString &line)
{
    markUnfinishedPlkBytes();
    const qint64 gap = sinceLastEvent();
    const auto parsed = ZORPLKMessageLine::parse(line);
    if (!parsed) {
        // The peer shows such lines but cannot expect them.
        comment(QStringLiteral("host -> plk  malformed line (%1 fields, not 4): %2")
                    .arg(line.split(ZORPLKMessageLine::separator()).size())
                    .arg(line));
        return;
    }
    QString step = QStringLiteral("expect %1 flag=%2").arg(parsed->category).arg(parsed->flag);
    m_lastExpectIsRequest = false;
    if (parsed->flag) {
        // An answer to PLK: the id is PLK's own, which the scenario sends as recorded.
        step += QStringLiteral(" id=%1").arg(parsed->id);
    } else if (parsed->id != 0) {
        // A request of the host: its id is the host's counter, so PLK's answer refers
        // to it by a label. A label is given once per scenario: later hosts' carry
        // their number.
        QString name = m_sessions == 1 ? QStringLiteral("h%1").arg(parsed->id)
                                       : QStringLiteral("s%1-h%2").arg(m_sessions).arg(parsed->id);
        // A host that repeats an id gets a label of its own for each request.
        for (int repeat = 2; m_labels.contains(name); ++repeat)
            name = name.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".%1").arg(repeat);
        m_labels.insert(name);
        step += QStringLiteral(" as=") + name;
        if (!m_openRequests.contains(parsed->id)) {
            m_requestOrder.enqueue(parsed->id);
            if (m_requestOrder.size() > MaxOpenRequests)
                m_openRequests.remove(m_requestOrder.dequeue());
        }
        m_openRequests.insert(parsed->id, Request { parsed->category, name });
        m_lastExpectIsRequest = true;
        m_lastExpectId = parsed->id;
    }
    if (gap > DefaultWithinMs / 2)
        step += QStringLiteral(" within=%1").arg(withinFor(gap));
    if (!survivesUtf8(parsed->payload)) {
        comment(QStringLiteral("the payload below holds UTF-16 that UTF-8 cannot carry; not "
                               "compared"));
        write(step);
        return;
    }
    // A payload holding " within=" and the like would read as a clause after it.
    if (hasControl(parsed->payload) || !ScriptParser::clauseInPayload(parsed->payload).isNull())
        step += QStringLiteral(" payload~") + exactPattern(parsed->payload);
    else
        step += QStringLiteral(" payload=") + parsed->payload;
    write(step);
}

void Recorder::pauseBeforePlk()
{
    const qint64 gap = sinceLastEvent();
    if (m_timing && gap > 0)
        write(QStringLiteral("wait %1").arg(qMin(gap, MaxMs)));
}

void Recorder::plkLine(const QString &line, const QByteArray &packet)
{
    pauseBeforePlk();
    if (!survivesUtf8(line)) {
        comment(QStringLiteral("plk -> host  a packet whose line UTF-8 cannot carry"));
        writeRaw(packet);
        return;
    }
    if (ZORPLKPacketCodec::encode(line) != packet) {
        // It decodes, but the codec would not write it so: send it as it came.
        comment(QStringLiteral("plk -> host  a packet that decodes to \"%1\", not framed as the "
                               "codec frames it")
                    .arg(line));
        writeRaw(packet);
        return;
    }
    if (line.isNull()) {
        // The language's packet"" is the empty line; the null one goes byte for byte.
        comment(QStringLiteral("plk -> host  a packet holding the null string"));
        writeRaw(packet);
        return;
    }
    const auto parsed = ZORPLKMessageLine::parse(line);
    // Lines the parser reads leniently ("true" for a flag, "x" for an id) go as written.
    const bool canonical = parsed
        && ZORPLKMessageLine::compose(parsed->category, parsed->flag, parsed->id, parsed->payload)
            == line;
    if (canonical && isPlainPayload(parsed->payload)) {
        const QString payload =
            parsed->payload.isEmpty() ? QString() : QLatin1Char(' ') + parsed->payload;
        if (parsed->flag && parsed->id != 0) {
            write(QStringLiteral("request %1 %2%3")
                      .arg(parsed->category)
                      .arg(parsed->id)
                      .arg(payload));
            return;
        }
        if (!parsed->flag && parsed->id == 0) {
            write(QStringLiteral("notify %1%2").arg(parsed->category).arg(payload));
            return;
        }
        const auto request = m_openRequests.constFind(parsed->id);
        if (!parsed->flag && request != m_openRequests.constEnd()
            && request->category == parsed->category) {
            // A bare reply answers the last expect; an earlier one goes by its label.
            const bool last = m_lastExpectIsRequest && m_lastExpectId == parsed->id;
            write(last ? QStringLiteral("reply") + payload
                       : QStringLiteral("reply-to %1%2").arg(request->name, payload));
            return;
        }
        if (!parsed->flag)
            comment(QStringLiteral("an answer under id %1, which no host request of category %2 "
                                   "had: sent with that id as recorded")
                        .arg(parsed->id)
                        .arg(parsed->category));
    }
    const bool plain = !line.isEmpty() && isPlainPayload(line);
    write(plain ? QStringLiteral("sendline ") + line : QStringLiteral("raw ") + packetItem(line));
}

void Recorder::writeRaw(const QByteArray &bytes)
{
    for (int at = 0; at < bytes.size(); at += RawBytesPerStep)
        write(rawStep(bytes.mid(at, RawBytesPerStep)));
}

void Recorder::sessionEnded(bool hostClosedFirst)
{
    // PLK's bytes that never made a packet reached the host all the same.
    const QByteArray rest = takePlkBytes(m_plkBytes.size() - m_plkPos);
    if (!rest.isEmpty() && m_unfinishedAt >= 0) {
        // They came before the host's lines recorded since the mark: put them there,
        // so that a replay sends them while that host is still connected.
        const qint64 at = m_unfinishedAt;
        const QByteArray after = m_sinceUnfinished;
        clearUnfinishedMark();
        m_file.seek(at);
        comment(QStringLiteral("plk -> host  %1 bytes that never made a packet").arg(rest.size()));
        writeRaw(rest);
        m_file.write(after);
        m_file.flush();
    } else if (!rest.isEmpty()) {
        pauseBeforePlk();
        comment(QStringLiteral("plk -> host  %1 bytes that never made a packet").arg(rest.size()));
        writeRaw(rest);
    }
    clearUnfinishedMark();
    const qint64 gap = sinceLastEvent();
    if (hostClosedFirst) {
        write(gap > DefaultWithinMs / 2
                ? QStringLiteral("expect-disconnect within=%1").arg(withinFor(gap))
                : QStringLiteral("expect-disconnect"));
        return;
    }
    comment(QStringLiteral("PLK closed the connection."));
    if (m_timing && gap > 0)
        write(QStringLiteral("wait %1").arg(qMin(gap, MaxMs)));
    write(QStringLiteral("close"));
}

bool Recorder::isPlainPayload(const QString &payload)
{
    // The language keeps the rest of the line as it is, after the blanks before it.
    if (!payload.isEmpty() && payload.at(0).isSpace())
        return false;
    return !hasControl(payload);
}

QString Recorder::exactPattern(const QString &text)
{
    QString pattern = QStringLiteral("^");
    for (const QChar c : text) {
        if (isControl(c))
            pattern += QStringLiteral("\\x{%1}").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else if (c.unicode() < 0x80 && !c.isLetterOrNumber() && c != QLatin1Char('_')
            && c != QLatin1Char(' '))
            pattern += QLatin1Char('\\') + c;
        else
            pattern += c;
    }
    return pattern + QLatin1Char('$');
}

QString Recorder::rawStep(const QByteArray &bytes)
{
    int printable = 0;
    for (const char b : bytes)
        printable += uchar(b) >= 0x20 && uchar(b) < 0x7f;
    if (printable * 4 >= bytes.size() * 3)
        return QStringLiteral("raw \"%1\"").arg(Printer::escapedBytes(bytes, bytes.size()));
    return QStringLiteral("raw ") + QString::fromLatin1(bytes.toHex());
}

QString Recorder::packetItem(const QString &line)
{
    QString item = QStringLiteral("packet\"");
    for (const QChar c : line) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            item += QLatin1Char('\\') + c;
        else if (isControl(c))
            item += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            item += c;
    }
    return item + QLatin1Char('"');
}

} // namespace plkpeer
