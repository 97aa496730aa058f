#include "TcpPcapWriter.h"

#include <QtEndian>

namespace {

constexpr quint32 LinkTypeRawIp = 101; // IPv4 packets with no link-layer header
constexpr quint8 Fin = 0x01, Syn = 0x02, Psh = 0x08, Ack = 0x10;

quint16 checksum(const QByteArray &bytes)
{
    quint32 sum = 0;
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        sum += quint32(quint8(bytes[i]) << 8 | quint8(bytes[i + 1]));
    if (bytes.size() % 2)
        sum += quint32(quint8(bytes.back()) << 8);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

void put16(QByteArray &out, int at, quint16 value)
{
    qToBigEndian(value, out.data() + at);
}

void put32(QByteArray &out, int at, quint32 value)
{
    qToBigEndian(value, out.data() + at);
}

// pcap's own headers are in the writer's byte order; little-endian is what readers expect.
QByteArray le32(quint32 value)
{
    QByteArray out(4, Qt::Uninitialized);
    qToLittleEndian(value, out.data());
    return out;
}

QByteArray le16(quint16 value)
{
    QByteArray out(2, Qt::Uninitialized);
    qToLittleEndian(value, out.data());
    return out;
}

} // namespace

TcpPcapWriter::TcpPcapWriter(quint16 clientPort, quint16 serverPort)
    : m_clientPort(clientPort), m_serverPort(serverPort)
{
}

bool TcpPcapWriter::open(const QString &fileName)
{
    m_file.setFileName(fileName);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    m_file.write(le32(0xa1b2c3d4) + le16(2) + le16(4) + le32(0) + le32(0) + le32(262144)
                 + le32(LinkTypeRawIp));
    writeSegment(true, Syn, {});
    writeSegment(false, Syn | Ack, {});
    writeSegment(true, Ack, {});
    return true;
}

void TcpPcapWriter::send(bool fromClient, const QByteArray &data)
{
    writeSegment(fromClient, Psh | Ack, data);
    writeSegment(!fromClient, Ack, {});
}

bool TcpPcapWriter::finish()
{
    writeSegment(true, Fin | Ack, {});
    writeSegment(false, Fin | Ack, {});
    writeSegment(true, Ack, {});
    m_file.close();
    return m_file.error() == QFileDevice::NoError;
}

void TcpPcapWriter::writeSegment(bool fromClient, quint8 flags, const QByteArray &data)
{
    const int ipSize = 20, tcpSize = 20;
    QByteArray packet(ipSize + tcpSize, '\0');
    packet.append(data);
    const quint32 loopback = 0x7f000001;

    packet[0] = char(0x45); // IPv4, five-word header
    put16(packet, 2, quint16(packet.size()));
    put16(packet, 6, 0x4000); // don't fragment
    packet[8] = char(64);
    packet[9] = char(6); // TCP
    put32(packet, 12, loopback);
    put32(packet, 16, loopback);
    put16(packet, 10, checksum(packet.left(ipSize)));

    quint32 &seq = fromClient ? m_clientSeq : m_serverSeq;
    const quint32 ack = fromClient ? m_serverSeq : m_clientSeq;
    put16(packet, ipSize, fromClient ? m_clientPort : m_serverPort);
    put16(packet, ipSize + 2, fromClient ? m_serverPort : m_clientPort);
    put32(packet, ipSize + 4, seq);
    put32(packet, ipSize + 8, (flags & Ack) ? ack : 0);
    packet[ipSize + 12] = char(5 << 4);
    packet[ipSize + 13] = char(flags);
    put16(packet, ipSize + 14, 65535);
    QByteArray pseudo(12, '\0');
    put32(pseudo, 0, loopback);
    put32(pseudo, 4, loopback);
    pseudo[9] = char(6);
    put16(pseudo, 10, quint16(tcpSize + data.size()));
    put16(packet, ipSize + 16, checksum(pseudo + packet.mid(ipSize)));

    seq += quint32(data.size()) + ((flags & (Syn | Fin)) ? 1 : 0);
    m_micros += 1000;
    m_file.write(le32(m_micros / 1000000) + le32(m_micros % 1000000) + le32(quint32(packet.size()))
                 + le32(quint32(packet.size())) + packet);
}
