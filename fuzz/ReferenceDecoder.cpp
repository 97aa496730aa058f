#include "ReferenceDecoder.h"

#include <QDataStream>

namespace {

const QByteArray StartMarker("PACKET_START");
const QByteArray EndMarker("PACKET_END");

} // namespace

QStringList ReferenceDecoder::read(const QByteArray &bytes)
{
    QStringList lines;
    m_buffer.append(bytes);
    for (;;) {
        // Find a marker and discard what lies in front of it.
        const int marker = m_buffer.indexOf(StartMarker);
        if (marker < 0)
            break;
        m_buffer.remove(0, marker);

        // Work on a copy without the marker.
        QByteArray packet = m_buffer.mid(StartMarker.size());
        if (packet.size() < 8)
            break;

        bool ok = false;
        const long declared = packet.left(8).toLong(&ok, 10);
        if (!ok) {
            // Bad header: only the marker goes; look for the next one.
            m_buffer.remove(0, StartMarker.size());
            if (m_buffer.contains(StartMarker))
                continue;
            break;
        }

        packet.remove(0, 8);
        if (declared > packet.size())
            break; // incomplete

        // A negative length cuts to nothing, as QByteArray::left does.
        packet = packet.left(int(declared));
        if (!packet.endsWith(EndMarker)) {
            // Bad trailer: only the marker goes.
            m_buffer.remove(0, StartMarker.size());
            if (m_buffer.contains(StartMarker))
                continue;
            break;
        }

        packet.chop(EndMarker.size());
        m_buffer.remove(0, int(20 + declared));

        QString line;
        QDataStream stream(packet);
        stream.setVersion(QDataStream::Qt_5_15); // the wire's format under every Qt
        stream >> line; // status ignored, trailing bytes ignored
        lines.append(line);
    }
    return lines;
}
