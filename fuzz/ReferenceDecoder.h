#ifndef REFERENCEDECODER_H
#define REFERENCEDECODER_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// The read handler's reassembly written as plainly as possible, to check the
// library's incremental decoder against: every read appends to one buffer and
// rescans it from its start, copying the buffer for each packet, and the body is
// read back through QDataStream. Marker-less bytes are kept without bound here;
// that is the one place where the library deliberately differs (it keeps the last
// 11), and both deliver the same lines. Quadratic, and only for the fuzz targets.
class ReferenceDecoder
{
public:
    // Appends one read's bytes, scans, and returns the lines completed by them.
    QStringList read(const QByteArray &bytes);
    int bufferedBytes() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
};

#endif
