// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef TCPPCAPWRITER_H
#define TCPPCAPWRITER_H

#include <QByteArray>
#include <QFile>
#include <QString>

// Writes one TCP conversation on 127.0.0.1 into a pcap file: handshake, one segment
// per send, an acknowledgement after each, and the closing exchange. It lets the
// dissector tests place segment boundaries exactly, with no capture rights needed.
class TcpPcapWriter
{
public:
    TcpPcapWriter(quint16 clientPort, quint16 serverPort);

    bool open(const QString &fileName);
    // One segment of data from the client (fromClient) or from the server.
    void send(bool fromClient, const QByteArray &data);
    // Closes the conversation and the file.
    bool finish();

private:
    void writeSegment(bool fromClient, quint8 flags, const QByteArray &data);

    QFile m_file;
    quint16 m_clientPort;
    quint16 m_serverPort;
    quint32 m_clientSeq = 1000;
    quint32 m_serverSeq = 500000;
    quint32 m_micros = 0;
};

#endif
