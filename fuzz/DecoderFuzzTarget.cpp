// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// Differential target for the packet decoder: the input is cut into reads at sizes
// the input itself chooses, and every read goes through the library's incremental
// decoder and through ReferenceDecoder. Each read must complete the same lines, in
// the same order, null strings included, and the library never holds more bytes
// than the reference (at most 11 while no start marker is buffered).
//
// Input layout: byte 0 low nibble k = number of read sizes, bit 4 keeps the raw
// packets (as the tools do; each must frame its line exactly), bit 5 feeds the reads
// as the link's worker does (into the codec's own buffer, releasing spare capacity
// after each read, bodies decoded as they arrive from 1 + 8 * (bits 6-7) declared
// bytes on); the next k bytes are
// the sizes (each byte + 1, used in turn); the rest is the byte stream. k = 0 sends
// the stream in one read.

#include "ReferenceDecoder.h"
#include "ZORPLKPacketCodec.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what, int read, const QString &mine, const QString &theirs)
{
    std::fprintf(stderr,
        "decoder mismatch at read %d: %s\n  library:   %s (null %d)\n  reference: %s (null %d)\n",
        read, what, qPrintable(mine.left(80)), int(mine.isNull()), qPrintable(theirs.left(80)),
        int(theirs.isNull()));
    std::abort();
}

// The kept packet is the marker, its length, the body and the end marker, and its
// body reads back as the line delivered.
void checkPacket(const QByteArray &packet, const QString &line, int read)
{
    bool ok = false;
    const long declared =
        packet.mid(ZORPLKPacketCodec::MarkerSize, ZORPLKPacketCodec::DigitsSize).toLong(&ok, 10);
    const QString body =
        ZORPLKPacketCodec::decodeBody(packet.constData() + ZORPLKPacketCodec::HeaderSize,
            packet.size() - ZORPLKPacketCodec::HeaderSize - ZORPLKPacketCodec::TrailerSize);
    if (!ok || !packet.startsWith("PACKET_START") || !packet.endsWith("PACKET_END")
        || packet.size() != ZORPLKPacketCodec::HeaderSize + declared || body != line
        || body.isNull() != line.isNull())
        fail(
            "kept packet does not frame its line", read, QString::fromLatin1(packet.toHex()), line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t k = data[0] & 0x0f;
    if (size < 1 + k)
        return 0;
    std::vector<int> sizes;
    for (size_t i = 0; i < k; ++i)
        sizes.push_back(int(data[1 + i]) + 1);
    const char *stream = reinterpret_cast<const char *>(data + 1 + k);
    const int streamSize = int(size - 1 - k);

    const bool keepPackets = data[0] & 0x10;
    const bool inPlace = data[0] & 0x20;
    ZORPLKPacketCodec codec;
    codec.setKeepPackets(keepPackets);
    if (inPlace) {
        codec.setDecodeAheadFrom(1 + 8 * (data[0] >> 6));
        codec.setDeferRelease(true);
    }
    ReferenceDecoder reference;

    QByteArray readBytes;
    int offset = 0;
    for (int read = 0; offset < streamSize || (read == 0 && streamSize == 0); ++read) {
        const int chunk = sizes.empty()
            ? streamSize - offset
            : qMin(sizes[size_t(read) % sizes.size()], streamSize - offset);
        const char *const bytes = stream + offset;
        offset += chunk;

        if (inPlace) {
            char *space = codec.appendSpace(chunk + 1);
            std::memcpy(space, bytes, size_t(chunk));
            codec.commitAppend(chunk);
        } else {
            // One array for the reads, as a reader's buffer: it is allocated afresh only
            // while the codec still shares the last read's bytes.
            readBytes.resize(chunk);
            std::memcpy(readBytes.data(), bytes, size_t(chunk));
            codec.append(readBytes);
        }
        QStringList mine;
        while (const std::optional<QString> line = codec.takeLine()) {
            mine.append(*line);
            if (keepPackets)
                checkPacket(codec.lastPacket(), *line, read);
        }
        if (inPlace)
            codec.releaseSpare();
        const QStringList theirs = reference.read(bytes, chunk);

        for (int i = 0; i < qMin(mine.size(), theirs.size()); ++i) {
            if (mine[i] != theirs[i] || mine[i].isNull() != theirs[i].isNull())
                fail("different line", read, mine[i], theirs[i]);
        }
        if (mine.size() != theirs.size())
            fail(mine.size() > theirs.size() ? "extra line from the library"
                                             : "line missing from the library",
                read, mine.value(theirs.size()), theirs.value(mine.size()));
        if (codec.bufferedBytes() > reference.bufferedBytes())
            fail("library buffers more than the reference", read,
                QString::number(codec.bufferedBytes()), QString::number(reference.bufferedBytes()));
        if (codec.bufferedBytes() > ZORPLKPacketCodec::MarkerSize - 1 && !reference.holdsMarker())
            fail("marker-less bytes kept", read, QString::number(codec.bufferedBytes()), QString());
        if (chunk == 0)
            break;
    }
    return 0;
}
