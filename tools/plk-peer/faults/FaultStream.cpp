// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "faults/FaultStream.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace plkpeer {

namespace {

    using Kind = Fault::Kind;
    using Part = Fault::Part;

    // Where each part of a valid packet of `size` bytes lies: [first, second).
    std::pair<int, int> partRange(Part part, int size)
    {
        const int bodyEnd = size - ZORPLKPacketCodec::TrailerSize;
        switch (part) {
        case Part::Marker:
            return { 0, ZORPLKPacketCodec::MarkerSize };
        case Part::Length:
            return { ZORPLKPacketCodec::MarkerSize, ZORPLKPacketCodec::HeaderSize };
        case Part::Count:
            return { ZORPLKPacketCodec::HeaderSize,
                qMin(ZORPLKPacketCodec::HeaderSize + 4, bodyEnd) };
        case Part::Body:
            return { qMin(ZORPLKPacketCodec::HeaderSize + 4, bodyEnd), bodyEnd };
        case Part::Trailer:
            return { bodyEnd, size };
        case Part::Any:
            break;
        }
        return { 0, size };
    }

    // The part a fault names, or one drawn from those with at least `least` bytes.
    std::optional<Part> choosePart(Part wanted, int size, int least, Random &random)
    {
        const auto fits = [&](Part part) {
            const auto range = partRange(part, size);
            return range.second - range.first >= least;
        };
        if (wanted != Part::Any)
            return fits(wanted) ? std::optional<Part>(wanted) : std::nullopt;
        QVector<Part> parts;
        for (Part part : { Part::Marker, Part::Length, Part::Count, Part::Body, Part::Trailer })
            if (fits(part))
                parts << part;
        if (parts.isEmpty())
            return std::nullopt;
        return parts.at(int(random.between(0, parts.size() - 1)));
    }

    QString hexByte(uchar byte)
    {
        return QStringLiteral("0x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }

    // Packet faults in the order they are applied to one packet.
    constexpr Kind PacketOrder[] = { Kind::DropLine, Kind::Late, Kind::Corrupt, Kind::Duplicate,
        Kind::SplitAt, Kind::Garbage, Kind::Stall };

} // namespace

FaultStream::FaultStream(Direction direction, Printer &printer, QObject *parent)
    : QObject(parent)
    , m_direction(direction)
    , m_printer(printer)
{
    m_codec.setKeepPackets(true);
    m_codec.setDropHandler([this](int bytes, ZORPLKPacketCodec::Drop) { onStray(bytes); });
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &FaultStream::flushDue);
    m_clock.start();
}

void FaultStream::setFaults(const QVector<Fault> &faults)
{
    m_next.clear();
    for (const Fault &fault : faults)
        if (m_direction == Direction::HostToPlk ? fault.up : fault.down)
            m_next << fault;
}

void FaultStream::begin(quint64 connection)
{
    stop();
    m_active.clear();
    for (int i = 0; i < m_next.size(); ++i) {
        Active active { m_next.at(i),
            Random(Random::derive(
                m_seed, connection, quint64(i), m_direction == Direction::HostToPlk ? 1 : 2)) };
        const Fault &fault = active.fault;
        if (fault.endsLink() || (fault.kind == Kind::Stall && fault.after >= 0))
            active.armed = active.random.chance(fault.probability);
        m_active << active;
    }
    m_ended = false;
    m_packets = 0;
    m_requests.clear();
    m_freeAt = 0;
    m_clock.restart();
}

void FaultStream::stop()
{
    ++m_generation;
    m_timer.stop();
    m_codec.clear();
    m_pending.clear();
    m_queue.clear();
    m_queued = 0;
    m_late.clear();
    m_lateBytes = 0;
    m_finishing = false;
}

void FaultStream::push(const QByteArray &bytes)
{
    if (m_ended || m_finishing)
        return;
    // Nothing leaves from here, only from the timer: a write or the end of the link
    // never runs inside the decoder.
    m_pending += bytes;
    m_codec.append(bytes);
    while (const auto line = m_codec.takeLine()) {
        onPacket(m_codec.lastPacket(), *line);
        if (m_ended)
            break;
    }
    schedule();
}

void FaultStream::finish()
{
    if (m_finishing)
        return;
    if (!m_pending.isEmpty() && !m_ended) {
        const QByteArray rest = m_pending;
        m_pending.clear();
        m_codec.clear();
        sendSegment(rest, 0, std::nullopt, QString());
    }
    m_pending.clear();
    m_codec.clear();
    m_finishing = true;
    schedule();
    if (!m_timer.isActive())
        m_timer.start(0); // drained() comes from the loop, as the writes do
}

void FaultStream::receiverLine(const ZORPLKMessageLine &line)
{
    // The host's requests carry flag 0 and an id of its counter; PLK's carry flag 1.
    if (m_direction == Direction::PlkToHost ? (!line.flag && line.id != 0) : line.flag)
        m_requests.insert(line.id);
}

bool FaultStream::isAnswer(const ZORPLKMessageLine &line) const
{
    const bool answerFlag = m_direction == Direction::PlkToHost ? !line.flag : line.flag;
    return answerFlag && m_requests.contains(line.id);
}

void FaultStream::onStray(int bytes)
{
    const QByteArray stray = m_pending.left(bytes);
    m_pending.remove(0, bytes);
    sendSegment(stray, 0, std::nullopt, QString());
}

bool FaultStream::applies(Active &active, const std::optional<ZORPLKMessageLine> &parsed)
{
    if (!active.fault.anyCategory && (!parsed || parsed->category != active.fault.category))
        return false;
    return active.random.chance(active.fault.probability);
}

void FaultStream::onPacket(const QByteArray &packet, const QString &line)
{
    m_pending.remove(0, packet.size());
    if (m_ended)
        return;
    const int number = ++m_packets;
    const auto parsed = m_direction == Direction::HostToPlk ? ZORPLKMessageLine::parseFromHost(line)
                                                            : ZORPLKMessageLine::parse(line);
    const bool answer = parsed && isAnswer(*parsed);
    if (answer)
        m_requests.remove(parsed->id);

    QByteArray bytes = packet;
    QList<int> cuts;
    int cutGapMs = 0;
    bool twice = false;
    for (Kind kind : PacketOrder) {
        for (Active &active : m_active) {
            const Fault &fault = active.fault;
            if (fault.kind != kind)
                continue;
            switch (kind) {
            case Kind::DropLine:
                if (applies(active, parsed)) {
                    report(fault, number, QStringLiteral("left out, %1 bytes").arg(packet.size()),
                        line);
                    return;
                }
                break;
            case Kind::Late:
                if (answer && applies(active, parsed)) {
                    report(fault, number,
                        QStringLiteral("held %1 ms: the answer to request %2")
                            .arg(fault.ms)
                            .arg(parsed->id),
                        line);
                    Held held { packet, now() + fault.ms, number, line };
                    const auto at = std::upper_bound(m_late.begin(), m_late.end(), held.due,
                        [](qint64 due, const Held &other) { return due < other.due; });
                    m_late.insert(at, held);
                    m_lateBytes += packet.size();
                    return;
                }
                break;
            case Kind::Corrupt:
                if (applies(active, parsed)) {
                    const auto part = choosePart(fault.part, bytes.size(), 1, active.random);
                    if (!part)
                        break; // the packet has no such part (an empty body)
                    const auto range = partRange(*part, bytes.size());
                    const int at = int(active.random.between(range.first, range.second - 1));
                    const uchar before = uchar(bytes.at(at));
                    const uchar after = uchar(before ^ uchar(active.random.between(1, 255)));
                    bytes[at] = char(after);
                    report(fault, number,
                        QStringLiteral("byte %1 of %2, in the %3: %4 -> %5")
                            .arg(at)
                            .arg(bytes.size())
                            .arg(Fault::partName(*part), hexByte(before), hexByte(after)),
                        line);
                }
                break;
            case Kind::Duplicate:
                if (!twice && applies(active, parsed)) {
                    twice = true;
                    report(fault, number, QStringLiteral("delivered twice"), line);
                }
                break;
            case Kind::SplitAt:
                if (cuts.isEmpty() && applies(active, parsed)) {
                    const auto part = choosePart(fault.part, bytes.size(), 2, active.random);
                    if (!part)
                        break;
                    const auto range = partRange(*part, bytes.size());
                    const int at = int(active.random.between(range.first + 1, range.second - 1));
                    cuts << at;
                    cutGapMs = fault.gapMs;
                    report(fault, number,
                        QStringLiteral("cut after byte %1 of %2, in the %3; the rest %4 ms later")
                            .arg(at)
                            .arg(bytes.size())
                            .arg(Fault::partName(*part))
                            .arg(fault.gapMs),
                        line);
                }
                break;
            case Kind::Garbage:
                if (applies(active, parsed)) {
                    // No 'P', so the stray bytes never hold a start marker.
                    QByteArray stray(fault.bytes, Qt::Uninitialized);
                    for (char &c : stray) {
                        c = char(active.random.between(0, 254));
                        if (c == 'P')
                            c = char(255);
                    }
                    bytes.prepend(stray);
                    for (int &cut : cuts)
                        cut += stray.size();
                    report(fault, number,
                        QStringLiteral("%1 stray bytes before it: %2")
                                .arg(stray.size())
                                .arg(QString::fromLatin1(stray.left(16).toHex(' ')))
                            + (stray.size() > 16 ? QStringLiteral(" ...") : QString()),
                        line);
                }
                break;
            case Kind::Stall: {
                bool stall = false;
                if (fault.after < 0) {
                    stall = applies(active, parsed);
                } else if (active.armed
                    && (fault.anyCategory || (parsed && parsed->category == fault.category))) {
                    stall = active.counted++ == fault.after;
                    active.armed = !stall;
                }
                if (stall) {
                    m_freeAt = qMax(m_freeAt, now()) + fault.ms;
                    report(fault, number,
                        QStringLiteral("forwarding stopped for %1 ms before it").arg(fault.ms),
                        line);
                }
                break;
            }
            default:
                break;
            }
        }
    }
    sendSegment(bytes, number, parsed, line, cuts, cutGapMs);
    if (twice) // the copy without the stray bytes, corrupted alike
        sendSegment(bytes.right(packet.size()), number, parsed, line);
}

void FaultStream::sendSegment(QByteArray bytes, int packet,
    const std::optional<ZORPLKMessageLine> &parsed, const QString &line, const QList<int> &cuts,
    int cutGapMs)
{
    if (m_ended || bytes.isEmpty())
        return;
    // Where each write begins, and the pause before it.
    QMap<int, int> starts { { 0, 0 } };
    for (int cut : qAsConst(cuts))
        starts.insert(cut, cutGapMs);
    qint64 delay = 0;
    double bytesPerMs = 0;
    for (Active &active : m_active) {
        const Fault &fault = active.fault;
        if (fault.kind == Kind::Latency && applies(active, parsed)) {
            const qint64 held = qMax<qint64>(0,
                fault.ms
                    + (fault.jitterMs ? active.random.between(-fault.jitterMs, fault.jitterMs)
                                      : 0));
            delay += held;
            report(fault, packet, QStringLiteral("held %1 ms").arg(held), line);
        } else if (fault.kind == Kind::Slice && applies(active, parsed)) {
            int writes = 1;
            for (int at = int(active.random.between(fault.minBytes, fault.maxBytes));
                 at < bytes.size();
                 at += int(active.random.between(fault.minBytes, fault.maxBytes))) {
                starts.insert(at, qMax(starts.value(at), fault.gapMs));
                ++writes;
            }
            if (writes > 1)
                report(fault, packet,
                    QStringLiteral("%1 bytes cut into %2 writes of %3-%4 bytes, %5 ms apart")
                        .arg(bytes.size())
                        .arg(writes)
                        .arg(fault.minBytes)
                        .arg(fault.maxBytes)
                        .arg(fault.gapMs),
                    line);
        } else if (fault.kind == Kind::Bandwidth && applies(active, parsed)) {
            const double rate = fault.kbps * 0.125; // bytes a millisecond
            bytesPerMs = bytesPerMs > 0 ? qMin(bytesPerMs, rate) : rate;
            report(fault, packet,
                QStringLiteral("%1 bytes at %2 bytes a second")
                    .arg(bytes.size())
                    .arg(qint64(fault.kbps) * 125),
                line);
        }
    }

    // How many of these bytes go out before a fault ends the link (-1: all of them).
    qint64 limit = -1;
    Active *ender = nullptr;
    for (Active &active : m_active) {
        const Fault &fault = active.fault;
        if (!fault.endsLink() || !active.armed)
            continue;
        if (!fault.anyCategory && (!parsed || parsed->category != fault.category))
            continue;
        qint64 here = -1;
        if (fault.afterLines) {
            if (fault.after == 0)
                here = 0;
            else if (packet > 0 && ++active.counted >= fault.after)
                here = bytes.size();
        } else {
            if (active.counted + bytes.size() >= fault.after)
                here = fault.after - active.counted;
            active.counted += bytes.size();
        }
        if (here >= 0 && (limit < 0 || here < limit)) {
            limit = here;
            ender = &active;
        }
    }
    if (limit >= 0)
        bytes.truncate(int(limit));

    // Sliced by bandwidth too: writes of 20 ms worth at most.
    const int bandwidthChunk = bytesPerMs > 0 ? qMax(1, int(bytesPerMs * 20)) : 0;
    qint64 due = qMax(now() + delay, m_freeAt);
    double sending = 0; // ms that the bytes so far take at the bandwidth
    for (auto it = starts.constBegin(); it != starts.constEnd() && it.key() < bytes.size(); ++it) {
        const auto next = std::next(it);
        const int end = next == starts.constEnd() ? bytes.size() : qMin(next.key(), bytes.size());
        if (it.key() > 0)
            due += it.value();
        for (int at = it.key(); at < end;) {
            const int size = bandwidthChunk > 0 ? qMin(bandwidthChunk, end - at) : end - at;
            enqueue(bytes.mid(at, size), due + qint64(sending));
            if (bytesPerMs > 0)
                sending += size / bytesPerMs;
            at += size;
        }
    }
    m_freeAt = due + qint64(std::ceil(sending));
    if (ender)
        endLink(*ender, packet);
}

void FaultStream::endLink(Active &active, int packet)
{
    const Fault &fault = active.fault;
    active.armed = false;
    m_ended = true;
    enqueue(QByteArray(), m_freeAt, fault.kind == Kind::Reset ? 2 : 1);
    report(fault, packet,
        QStringLiteral("the link %1 after %2 %3")
            .arg(fault.kind == Kind::Reset ? QStringLiteral("reset") : QStringLiteral("closed"))
            .arg(fault.after)
            .arg(fault.afterLines ? QStringLiteral("lines") : QStringLiteral("bytes")),
        QString());
}

void FaultStream::enqueue(const QByteArray &bytes, qint64 due, int end)
{
    m_queue.push_back(Piece { bytes, due, end });
    m_queued += bytes.size();
}

void FaultStream::flushDue()
{
    const quint64 generation = m_generation;
    while (!m_late.empty() && m_late.front().due <= now() && !m_ended) {
        const Held held = m_late.front();
        m_late.pop_front();
        m_lateBytes -= held.bytes.size();
        const auto parsed = m_direction == Direction::HostToPlk
            ? ZORPLKMessageLine::parseFromHost(held.line)
            : ZORPLKMessageLine::parse(held.line);
        sendSegment(held.bytes, held.packet, parsed, held.line);
    }
    while (!m_queue.empty() && m_queue.front().due <= now()) {
        const Piece piece = m_queue.front();
        m_queue.pop_front();
        m_queued -= piece.bytes.size();
        if (piece.end) {
            m_queue.clear();
            m_queued = 0;
            m_late.clear();
            m_lateBytes = 0;
            if (m_ender)
                m_ender(piece.end == 2);
            return;
        }
        if (m_writer)
            m_writer(piece.bytes);
        if (generation != m_generation)
            return;
    }
    schedule();
    if (m_finishing && heldBytes() == 0 && !m_timer.isActive())
        emit drained();
}

void FaultStream::schedule()
{
    qint64 next = -1;
    if (!m_queue.empty())
        next = m_queue.front().due;
    if (!m_late.empty() && (next < 0 || m_late.front().due < next))
        next = m_late.front().due;
    if (next < 0)
        return;
    const qint64 wait = qMax<qint64>(0, next - now());
    if (!m_timer.isActive() || m_timer.remainingTime() > wait)
        m_timer.start(int(wait));
}

void FaultStream::report(const Fault &fault, int packet, const QString &detail, const QString &line)
{
    const QString name = Fault::kindName(fault.kind);
    ++m_counts[name];
    m_printer.fault(name, m_direction, packet, detail);
    if (m_observer)
        m_observer(fault.kind, line);
}

} // namespace plkpeer
