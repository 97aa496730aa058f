// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ReferenceDecoder.h"

#include <QDataStream>
#include <QtEndian>

#include <cstring>

namespace {

const QByteArray StartMarker("PACKET_START");
const QByteArray EndMarker("PACKET_END");

// QDataStream reads a string's count and then allocates for it in steps of up to a
// million characters before it finds the bytes missing. A count this far past the body's
// end would cost a 2 MB allocation per packet (most of a run's time under ASan), and
// QDataStream leaves a null string for it: that is taken without asking it. Counts up to
// here, past the end or not, are still read by QDataStream itself.
constexpr quint32 StreamedCountLimit = 64 * 1024;

QString readLine(const QByteArray &body)
{
    if (body.size() >= 4) {
        const quint32 count = qFromBigEndian<quint32>(body.constData());
        if (count != 0xffffffffu && count > StreamedCountLimit && count > quint32(body.size() - 4))
            return QString();
    }
    QString line;
    QDataStream stream(body);
    stream.setVersion(QDataStream::Qt_5_15); // the wire's format under every Qt
    stream >> line; // status ignored, trailing bytes ignored
    return line;
}

} // namespace

QStringList ReferenceDecoder::read(const char *bytes, int size)
{
    QStringList lines;
    m_buffer.append(bytes, size);
    for (;;) {
        // Find a marker and discard what lies in front of it. Bytes that an earlier
        // read searched in vain are not searched again, but for the few at their end
        // that a marker could begin in: marker-less bytes pile up here without bound.
        const int marker = m_buffer.indexOf(StartMarker, m_searchFrom);
        if (marker < 0) {
            m_searchFrom = qMax(0, m_buffer.size() - StartMarker.size() + 1);
            break;
        }
        m_searchFrom = 0;
        m_buffer.remove(0, marker);

        // The header and then the packet are copied out of the buffer, not the whole
        // rest of it: with a long packet pending, every read would copy all of it.
        if (m_buffer.size() - StartMarker.size() < 8)
            break;

        // Copied into the same array each time: a read that leaves a packet pending
        // costs no allocation.
        m_header.resize(8);
        std::memcpy(m_header.data(), m_buffer.constData() + StartMarker.size(), 8);
        bool ok = false;
        const long declared = m_header.toLong(&ok, 10);
        if (!ok) {
            // Bad header: only the marker goes; look for the next one.
            m_buffer.remove(0, StartMarker.size());
            if (m_buffer.contains(StartMarker))
                continue;
            break;
        }

        if (declared > m_buffer.size() - 20)
            break; // incomplete

        // A negative length cuts to nothing, as QByteArray::left does.
        QByteArray packet = declared > 0 ? m_buffer.mid(20, int(declared)) : QByteArray();
        if (!packet.endsWith(EndMarker)) {
            // Bad trailer: only the marker goes.
            m_buffer.remove(0, StartMarker.size());
            if (m_buffer.contains(StartMarker))
                continue;
            break;
        }

        packet.chop(EndMarker.size());
        m_buffer.remove(0, int(20 + declared));

        lines.append(readLine(packet));
    }
    return lines;
}
