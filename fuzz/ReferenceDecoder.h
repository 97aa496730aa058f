// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef REFERENCEDECODER_H
#define REFERENCEDECODER_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// The read handler's reassembly written as plainly as possible, to check the
// library's incremental decoder against: every read appends to one buffer and
// rescans it from its start, copying each packet out of it, and the body is read
// back through QDataStream. Marker-less bytes are kept without bound here;
// that is the one place where the library deliberately differs (it keeps the last
// 11), and both deliver the same lines. Quadratic, and only for the fuzz targets.
class ReferenceDecoder
{
public:
    // Appends one read's bytes, scans, and returns the lines completed by them.
    QStringList read(const char *bytes, int size);
    int bufferedBytes() const { return m_buffer.size(); }
    // Whether a start marker is among the buffered bytes. Everything in front of the
    // first one is discarded by every read, so there is one only at the front.
    bool holdsMarker() const { return m_buffer.startsWith("PACKET_START"); }

private:
    QByteArray m_buffer;
    QByteArray m_header; // the length characters of the packet at the front
    int m_searchFrom = 0; // no marker begins in front of this
};

#endif
