// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "TcpPcapWriter.h"

namespace {

constexpr quint32 LinkTypeRawIp = 101; // IPv4 packets with no link-layer header
constexpr quint8 Fin = 0x01, Syn = 0x02, Psh = 0x08, Ack = 0x10;

// Internet checksum as IPv4 and TCP use it: big-endian 16-bit words are summed and the result
// inverted. The checksum field inside the bytes must still be zero when this runs.
quint16 checksum(const QByteArray &bytes)
{
    quint32 sum = 0;
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        sum += quint32(quint8(bytes[i]) << 8 | quint8(bytes[i + 1]));
    // An odd last byte counts as the high half of a word padded with zero.
    if (bytes.size() % 2)
        sum += quint32(quint8(bytes.back()) << 8);
    // Carries are added back until none is left; one pass may not do: 0x1ffff folds to 0x10000,
    // then to 1.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

// Big-endian, appended byte by byte: network order for the IPv4 and TCP headers.
void append16(QByteArray &out, quint16 value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xff));
}

void append32(QByteArray &out, quint32 value)
{
    append16(out, quint16(value >> 16));
    append16(out, quint16(value & 0xffff));
}

void set16(QByteArray &out, int at, quint16 value)
{
    out[at] = char(value >> 8);
    out[at + 1] = char(value & 0xff);
}

// pcap's own headers are in the writer's byte order; little-endian is what readers expect.
QByteArray le32(quint32 value)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
    return out;
}

QByteArray le16(quint16 value)
{
    // The low bytes come first, so the first two hold the whole value: 0x0102 gives 02 01 00 00,
    // cut to 02 01.
    return le32(value).left(2);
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
    // Each SYN uses up one sequence number, so data starts at 1001 for the client and 500001 for
    // the server.
    writeSegment(true, Syn, {});
    writeSegment(false, Syn | Ack, {});
    writeSegment(true, Ack, {});
    return true;
}

void TcpPcapWriter::send(bool fromClient, const QByteArray &data)
{
    // The data segment goes first: it advances the sender's sequence number, which the peer's
    // acknowledgement then reads.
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
    const quint32 loopback = 0x7f000001;
    // A reference, so that the advance at the end lasts into the next segment of this side.
    quint32 &seq = fromClient ? m_clientSeq : m_serverSeq;
    const quint32 ack = fromClient ? m_serverSeq : m_clientSeq;

    QByteArray ip;
    ip.append(char(0x45)); // IPv4, five-word header
    ip.append('\0');
    append16(ip, quint16(ipSize + tcpSize + data.size()));
    append16(ip, 0);
    append16(ip, 0x4000); // don't fragment
    ip.append(char(64));
    ip.append(char(6)); // TCP
    append16(ip, 0); // checksum, filled in below
    append32(ip, loopback);
    append32(ip, loopback);
    // Covers the IP header alone, so it is computed before any TCP bytes exist.
    set16(ip, 10, checksum(ip));

    QByteArray tcp;
    append16(tcp, fromClient ? m_clientPort : m_serverPort);
    append16(tcp, fromClient ? m_serverPort : m_clientPort);
    append32(tcp, seq);
    append32(tcp, (flags & Ack) ? ack : 0);
    tcp.append(char(5 << 4));
    tcp.append(char(flags));
    append16(tcp, 65535);
    append16(tcp, 0); // checksum, filled in below
    append16(tcp, 0);
    tcp.append(data);
    // The pseudo header enters the TCP checksum but is never written to the file.
    QByteArray pseudo;
    append32(pseudo, loopback);
    append32(pseudo, loopback);
    append16(pseudo, 6);
    append16(pseudo, quint16(tcp.size()));
    set16(tcp, 16, checksum(pseudo + tcp));

    // SYN and FIN count as one byte each: a 5-byte send from 1001 leads to 1006, a bare
    // acknowledgement leaves the number alone.
    seq += quint32(data.size()) + ((flags & (Syn | Fin)) ? 1 : 0);
    // Segments are spaced one millisecond apart, the first at 0.001 s.
    m_micros += 1000;
    const QByteArray packet = ip + tcp;
    m_file.write(le32(m_micros / 1000000) + le32(m_micros % 1000000) + le32(quint32(packet.size()))
                 + le32(quint32(packet.size())) + packet);
}
