// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORPLKPacketCodec.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr char StartMarker[] = "PACKET_START";
constexpr char EndMarker[] = "PACKET_END";

// Past this the buffer gives memory back once it has drained.
constexpr int SqueezeCapacity = 1 << 20;

// The eight length characters, parsed by QByteArray::toLong's rules for base 10 (blanks
// and a sign are accepted). Eight plain digits, the usual case, are read directly:
// the general parser copies the characters into a new array first, once per packet.
long parseLength(const char *digits, bool *ok)
{
    long value = 0;
    for (int i = 0; i < ZORPLKPacketCodec::DigitsSize; ++i) {
        const unsigned digit = unsigned(digits[i]) - unsigned('0');
        if (digit > 9)
            return QByteArray(digits, ZORPLKPacketCodec::DigitsSize).toLong(ok, 10);
        value = value * 10 + long(digit);
    }
    *ok = true;
    return value;
}

constexpr char32_t LastCodePoint = 0x10ffff;

// The UTF-16 length of wide text. Templates, so that only the branch of this
// platform's wchar_t is compiled.
template <typename Wide> qint64 utf16Units(const std::basic_string<Wide> &text)
{
    qint64 units = qint64(text.size());
    if constexpr (sizeof(Wide) == 4) {
        for (const Wide c : text)
            units += char32_t(c) > 0xffff && char32_t(c) <= LastCodePoint;
    }
    return units;
}

// Wide text as UTF-16BE bytes at `out`, utf16Units() of them.
template <typename Wide> void writeUtf16BigEndian(const std::basic_string<Wide> &text, char *out)
{
    if constexpr (sizeof(Wide) == 2) {
        qToBigEndian<quint16>(text.data(), qsizetype(text.size()), out);
    } else {
        const auto putUnit = [](char *&at, char16_t unit) {
            qToBigEndian<quint16>(unit, at);
            at += 2;
        };
        for (const Wide c : text) {
            const char32_t code = char32_t(c);
            if (code <= 0xffff) {
                putUnit(out, char16_t(code));
            } else if (code <= LastCodePoint) {
                putUnit(out, QChar::highSurrogate(code));
                putUnit(out, QChar::lowSurrogate(code));
            } else {
                putUnit(out, QChar::ReplacementCharacter);
            }
        }
    }
}

// The packet's length field: eight digits, zero-padded.
void writeDigits(char *out, qint64 declared)
{
    for (int i = ZORPLKPacketCodec::DigitsSize - 1, n = int(declared); i >= 0; --i, n /= 10)
        out[i] = char('0' + n % 10);
}

} // namespace

QByteArray ZORPLKPacketCodec::encode(const QString &line)
{
    const qint64 units = line.size();
    const qint64 declared = 4 + 2 * units + TrailerSize;
    if (declared > MaxDeclaredLength)
        return {};

    QByteArray packet(int(HeaderSize + declared), Qt::Uninitialized);
    char *out = packet.data();
    std::memcpy(out, StartMarker, MarkerSize);
    out += MarkerSize;
    writeDigits(out, declared);
    out += DigitsSize;
    // QDataStream writes a null string as the count FF FF FF FF and nothing else.
    qToBigEndian<quint32>(line.isNull() ? 0xffffffffu : quint32(2 * units), out);
    out += 4;
    // constData(), not utf16(): Qt 6's utf16() turns a null string into an empty one,
    // which would change the caller's string.
    qToBigEndian<quint16>(line.constData(), units, out);
    out += 2 * units;
    std::memcpy(out, EndMarker, TrailerSize);
    return packet;
}

QByteArray ZORPLKPacketCodec::encodePayload(const std::wstring &payload)
{
    const qint64 units = utf16Units(payload);
    // Past the largest packet the length field could declare: no packet, only the
    // room, which holds the length for finishPacket() to tell.
    if (2 * units > MaxDeclaredLength) {
        QByteArray room(HeadRoom, '\0');
        std::memcpy(room.data(), &units, sizeof units);
        return room;
    }
    QByteArray bytes(int(HeadRoom + 2 * units + TrailerSize), Qt::Uninitialized);
    writeUtf16BigEndian(payload, bytes.data() + HeadRoom);
    std::memcpy(bytes.data() + bytes.size() - TrailerSize, EndMarker, TrailerSize);
    return bytes;
}

qint64 ZORPLKPacketCodec::payloadUnits(const QByteArray &bytes)
{
    qint64 units = (bytes.size() - HeadRoom - TrailerSize) / 2;
    if (bytes.size() == HeadRoom)
        std::memcpy(&units, bytes.constData(), sizeof units);
    return units;
}

int ZORPLKPacketCodec::finishPacket(QByteArray &bytes, QStringView head, qint64 *lineUnits)
{
    const qint64 units = head.size() + payloadUnits(bytes);
    if (lineUnits)
        *lineUnits = units;
    const int front = HeaderSize + 4 + 2 * int(head.size());
    if (bytes.size() < HeadRoom + TrailerSize || front > HeadRoom
        || 4 + 2 * units + TrailerSize > MaxDeclaredLength)
        return -1;
    const int start = HeadRoom - front;
    char *out = bytes.data() + start;
    std::memcpy(out, StartMarker, MarkerSize);
    out += MarkerSize;
    writeDigits(out, 4 + 2 * units + TrailerSize);
    out += DigitsSize;
    qToBigEndian<quint32>(quint32(2 * units), out);
    qToBigEndian<quint16>(head.data(), head.size(), out + 4);
    return start;
}

QString ZORPLKPacketCodec::decodeBody(const char *body, int size)
{
    // A short read of the count gives 0 in QDataStream: an empty, non-null string.
    if (size < 4)
        return QString(QLatin1String(""));
    const quint32 bytes = qFromBigEndian<quint32>(body);
    if (bytes == 0)
        return QString(QLatin1String(""));
    // A null string, an odd count and a count past the end all leave a null string.
    if (bytes == 0xffffffffu || (bytes & 1) || bytes > quint32(size - 4))
        return QString();
    const int units = int(bytes / 2);
    QString text(units, Qt::Uninitialized);
    qFromBigEndian<quint16>(body + 4, units, text.data());
    return text;
}

void ZORPLKPacketCodec::append(const QByteArray &bytes)
{
    if (m_pos == m_buffer.size()) {
        m_buffer = bytes; // nothing pending: take the bytes without copying them
        m_pos = 0;
    } else {
        m_buffer.append(bytes);
    }
}

char *ZORPLKPacketCodec::appendSpace(int bytes)
{
    int used = m_buffer.size() - m_space;
    if (m_pos == used) {
        // Nothing pending: write at the front again, into the capacity already there.
        m_pos = 0;
        used = 0;
    }
    m_buffer.resize(used + bytes);
    m_space = bytes;
    return m_buffer.data() + used;
}

void ZORPLKPacketCodec::commitAppend(int written)
{
    m_buffer.resize(m_buffer.size() - m_space + qBound(0, written, m_space));
    m_space = 0;
}

void ZORPLKPacketCodec::clear()
{
    resetAhead();
    m_space = 0;
    m_buffer.clear();
    m_pos = 0;
    m_declared = -1;
    m_lastPacket.clear();
}

std::optional<QString> ZORPLKPacketCodec::takeLine(QString *head)
{
    const char *data = m_buffer.constData();
    const int size = m_buffer.size();
    for (;;) {
        if (m_declared < 0) {
            // Packets normally follow each other directly: look at m_pos before searching.
            const int marker = size - m_pos >= MarkerSize
                    && std::memcmp(data + m_pos, StartMarker, MarkerSize) == 0
                ? m_pos
                : m_buffer.indexOf(StartMarker, m_pos);
            if (marker < 0) {
                // Only the last 11 bytes can begin a marker; the rest would be
                // discarded in front of it anyway.
                const int keep = qMin(size - m_pos, MarkerSize - 1);
                drop(size - m_pos - keep, Drop::StrayBytes);
                m_pos = size - keep;
                compact();
                return std::nullopt;
            }
            drop(marker - m_pos, Drop::StrayBytes);
            m_pos = marker;
            if (size - m_pos < HeaderSize) {
                compact();
                return std::nullopt;
            }
            bool ok = false;
            const long declared = parseLength(data + m_pos + MarkerSize, &ok);
            if (!ok) {
                drop(MarkerSize, Drop::BadHeader);
                m_pos += MarkerSize;
                continue;
            }
            m_declared = int(declared);
            // A long packet gets its whole room at once: growing the buffer read by
            // read would copy what it holds whenever the allocator cannot grow it in
            // place. Only up to a bound, though: the room is taken on the header's
            // word alone, and on Windows an allocation is committed memory whether or
            // not its pages are touched; a longer packet grows as its bytes come.
            if (m_declared >= m_decodeAheadFrom && m_declared <= WholeRoomUpTo) {
                m_buffer.reserve(m_pos + HeaderSize + m_declared);
                data = m_buffer.constData();
            }
        }

        // A length below the trailer's size can never end with it: a bad packet at
        // once, never an incomplete one.
        const bool tooShort = m_declared < TrailerSize;
        if (!tooShort && m_declared > size - m_pos - HeaderSize) {
            if (m_declared >= m_decodeAheadFrom)
                decodeAhead(data + m_pos + HeaderSize, size - m_pos - HeaderSize);
            compact();
            return std::nullopt; // incomplete: later bytes complete it
        }
        const char *packet = data + m_pos;
        if (tooShort
            || std::memcmp(packet + HeaderSize + m_declared - TrailerSize, EndMarker, TrailerSize)
                != 0) {
            m_declared = -1;
            resetAhead();
            drop(MarkerSize, Drop::BadTrailer);
            m_pos += MarkerSize;
            continue;
        }

        const int packetSize = HeaderSize + m_declared;
        QString line;
        if (head)
            head->clear();
        if (m_aheadStarted && m_aheadTotal > 0) {
            decodeAhead(packet + HeaderSize, m_declared - TrailerSize);
            line = std::move(m_ahead);
            if (head && !m_aheadMarked)
                *head = std::move(m_aheadHead);
            else if (!m_aheadHead.isEmpty())
                line.prepend(m_aheadHead);
        } else {
            line = decodeBody(packet + HeaderSize, m_declared - TrailerSize);
        }
        resetAhead();
        if (m_keepPackets)
            m_lastPacket = QByteArray(packet, packetSize);
        m_lastPacketSize = packetSize;
        m_pos += packetSize;
        m_declared = -1;
        return line;
    }
}

// Decodes the characters of the pending packet's body that have arrived, `available`
// bytes from its start, exactly as decodeBody() would decode them at the end.
void ZORPLKPacketCodec::decodeAhead(const char *body, int available)
{
    if (!m_aheadStarted) {
        if (available < 4)
            return;
        m_aheadStarted = true;
        const quint32 bytes = qFromBigEndian<quint32>(body);
        const qint64 room = qint64(m_declared) - TrailerSize - 4; // may be below 0
        // The counts that decodeBody() reads as no characters are left to it.
        if (bytes == 0 || bytes == 0xffffffffu || (bytes & 1) || qint64(bytes) > room)
            return;
        m_aheadTotal = int(bytes / 2);
        m_aheadUnits = 0;
    }
    if (m_aheadTotal == 0)
        return;
    const int ready = qMin(m_aheadTotal, (available - 4) / 2);
    if (m_ahead.isNull()) {
        // The line's first characters tell where its head ends; until they are there,
        // nothing is allocated.
        const int probe = qMin(m_aheadTotal, HeadProbeChars);
        if (ready < probe)
            return;
        QString first(probe, Qt::Uninitialized);
        qFromBigEndian<quint16>(body + 4, probe, first.data());
        const int headSize = m_headFinder ? m_headFinder(first) : -1;
        const int skip = headSize > 0 && headSize <= probe ? headSize : 0;
        m_aheadHead = first.left(skip);
        // Allocated, not touched: memory is written only as the bytes arrive.
        m_ahead = QString(m_aheadTotal - skip, Qt::Uninitialized);
        std::copy(first.constData() + skip, first.constData() + probe, m_ahead.data());
        m_aheadUnits = probe;
    }
    const int skip = m_aheadHead.size();
    if (ready > m_aheadUnits) {
        qFromBigEndian<quint16>(body + 4 + 2 * m_aheadUnits, ready - m_aheadUnits,
            m_ahead.data() + (m_aheadUnits - skip));
        m_aheadUnits = ready;
    }
    // The new characters, with the few before them that a mark could begin in.
    const int written = m_aheadUnits - skip;
    if (skip > 0 && !m_aheadMarked && !m_mark.isEmpty() && written > m_aheadSearched) {
        const int from = qMax(0, m_aheadSearched - int(m_mark.size()) + 1);
        m_aheadMarked = QStringView(m_ahead).mid(from, written - from).indexOf(m_mark) >= 0;
        m_aheadSearched = written;
    }
}

void ZORPLKPacketCodec::resetAhead()
{
    m_aheadStarted = false;
    m_ahead = QString();
    m_aheadHead = QString();
    m_aheadUnits = 0;
    m_aheadTotal = 0;
    m_aheadSearched = 0;
    m_aheadMarked = false;
}

void ZORPLKPacketCodec::drop(int bytes, Drop reason)
{
    if (bytes > 0 && m_dropHandler)
        m_dropHandler(bytes, reason);
}

// Moves the pending bytes to the front only once they are no more than the consumed
// ones, so that every byte is moved at most once on average: the cost stays linear
// also when bad markers are resolved one by one in front of a long pending packet.
void ZORPLKPacketCodec::compact()
{
    if (m_pos == 0 || m_pos < m_buffer.size() - m_pos)
        return;
    if (m_pos == m_buffer.size()) {
        // Kept for the next appendSpace() unless large; resize(0) would free it anyway.
        if (m_buffer.capacity() > SqueezeCapacity && !m_deferRelease)
            m_buffer.clear();
        else
            return; // nothing pending: appendSpace() and append() start over at the front
    } else {
        // Moved in place, not with remove(0, n): Qt 6's remove() only steps past the
        // front bytes, and the space it leaves there is not what later appends reuse,
        // so under a marker-less flood the allocation would keep growing.
        const int pending = m_buffer.size() - m_pos;
        char *data = m_buffer.data();
        std::memmove(data, data + m_pos, size_t(pending));
        m_buffer.resize(pending);
        if (!m_deferRelease && m_buffer.capacity() > SqueezeCapacity
            && m_buffer.size() < m_buffer.capacity() / 4)
            m_buffer.squeeze();
    }
    m_pos = 0;
}

bool ZORPLKPacketCodec::hasSpareToRelease() const
{
    // The room of a pending packet is not spare: it fills as the packet's bytes come.
    const qint64 needed = m_declared >= 0 ? qint64(HeaderSize) + m_declared : bufferedBytes();
    return m_space == 0 && m_buffer.capacity() > SqueezeCapacity
        && needed < m_buffer.capacity() / 4;
}

void ZORPLKPacketCodec::releaseSpare() { takeSpare(); }

QByteArray ZORPLKPacketCodec::takeSpare()
{
    QByteArray spare;
    if (!hasSpareToRelease())
        return spare;
    if (m_pos == m_buffer.size()) {
        spare.swap(m_buffer);
    } else {
        m_buffer.remove(0, m_pos);
        m_buffer.squeeze();
    }
    m_pos = 0;
    return spare;
}
