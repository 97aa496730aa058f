// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORPLKPACKETCODEC_H
#define ZORPLKPACKETCODEC_H

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>
#include <string>
#include <optional>

// The packet framing of the link, in both directions, without a socket.
//
//   "PACKET_START" | N as 8 ASCII digits | line as QDataStream writes a QString | "PACKET_END"
//
// The line's format is QDataStream's at version Qt_5_15 (a null string is the count
// FF FF FF FF), also in a Qt 6 build, whose own default writes it as an empty one.
//
// N counts the serialised line and the end marker, not the 20 header bytes.
// The decoder is incremental and linear in the bytes appended: it remembers where
// the last scan stopped instead of rescanning from the start, and it resynchronises
// after bad bytes at the next start marker, which may lie inside the bad packet.
class ZORPLKPacketCodec
{
public:
    enum class Drop {
        StrayBytes, // bytes before a start marker, or bytes that hold none
        BadHeader, // the 8 length characters are not a number: the marker is dropped
        BadTrailer, // no end marker where the length points: the marker is dropped
    };
    // Told of every byte the decoder discards: the link worker counts them for its drop
    // report, plk-peer prints them.
    using DropHandler = std::function<void(int bytes, Drop reason)>;

    static constexpr int MarkerSize = 12;
    static constexpr int DigitsSize = 8;
    static constexpr int HeaderSize = MarkerSize + DigitsSize;
    static constexpr int TrailerSize = 10;
    static constexpr int MaxDeclaredLength = 99999999;
    // The longest packet whose whole room the decoder takes once its header has come.
    static constexpr int WholeRoomUpTo = 32 << 20;

    // The packet for one line, or an empty array when the line does not fit the
    // eight-digit length field.
    static QByteArray encode(const QString &line);
    // A packet built in two steps, for a line whose head (the fields before the
    // payload) is known only later, once the owning thread has taken its id: first the
    // payload and the end marker, in one pass straight from the payload's code units,
    // behind room for the rest; then the header, the count and the head, written into
    // that room right in front of the payload. The bytes are those of
    // encode(head + payload), without that line or a second buffer in between.
    //
    // The payload is wide text as wchar_t holds it: UTF-16, or UTF-32 (Linux), whose
    // values past U+FFFF become surrogate pairs and those past U+10FFFF U+FFFD.
    static QByteArray encodePayload(const std::wstring &payload);
    // Makes a packet of encodePayload()'s bytes: returns where in them it starts (the
    // room left over stays in front, so that nothing is moved), or -1 when the line
    // does not fit the length field. *lineUnits, if given, gets the line's length in
    // UTF-16 code units either way.
    static int finishPacket(QByteArray &bytes, QStringView head, qint64 *lineUnits = nullptr);
    // How many UTF-16 code units of payload encodePayload()'s bytes hold.
    static qint64 payloadUnits(const QByteArray &bytes);
    // The room encodePayload() leaves: the header, the count and the longest head.
    static constexpr int HeadRoom = 128;

    // Reads a QString from a packet body exactly as QDataStream does at Qt_5_15.
    static QString decodeBody(const char *body, int size);

    void append(const QByteArray &bytes);
    // Room for `bytes` more bytes after the buffered ones, for a reader to fill in place
    // (no array of its own per read); commitAppend() then says how many it wrote. Valid
    // until the next call of the codec.
    char *appendSpace(int bytes);
    void commitAppend(int written);
    // The next complete line, or nothing until more bytes arrive. With a head finder
    // set, a line decoded ahead may come in two parts: its head in *head and the rest
    // as the result; *head is emptied for a line in one part. Without `head`, the
    // parts are joined.
    std::optional<QString> takeLine(QString *head = nullptr);
    // Tells, from the first characters of a line decoded ahead (at most HeadProbeChars,
    // or the whole line if shorter), how many of them make up its head, to be kept
    // apart from the rest; -1 for none. The rest is then written from the start of a
    // string of its own, so that handing it on needs no move of its characters, and
    // searched for `mark` as it arrives: a rest that holds it comes joined to its head
    // after all, so that a line that splits is one whose rest is known not to hold it.
    using HeadFinder = std::function<int(QStringView firstChars)>;
    void setHeadFinder(HeadFinder finder, const QString &mark)
    {
        m_headFinder = std::move(finder);
        m_mark = mark;
    }
    static constexpr int HeadProbeChars = 256;
    // The size of the packet that the last takeLine() returned, markers included.
    int lastPacketSize() const { return m_lastPacketSize; }
    // Forgets every buffered byte, for a new connection.
    void clear();

    int bufferedBytes() const { return m_buffer.size() - m_pos; }
    int bufferCapacity() const { return m_buffer.capacity(); }
    void setDropHandler(DropHandler handler) { m_dropHandler = std::move(handler); }
    // With deferred release, a large buffer is given back only by releaseSpare(), which
    // a reader calls outside the call that drained it: freeing 100 MB takes milliseconds.
    void setDeferRelease(bool defer) { m_deferRelease = defer; }
    bool hasSpareToRelease() const;
    void releaseSpare();
    // The same, but a buffer with nothing pending is handed to the caller to free.
    QByteArray takeSpare();
    // Bodies of at least this many declared bytes are decoded as they arrive, so that
    // the packet's end costs no more than its last bytes; for tests, to reach the path
    // with small packets.
    void setDecodeAheadFrom(int declaredBytes) { m_decodeAheadFrom = declaredBytes; }
    static constexpr int DecodeAheadDefault = 1 << 20;
    // The raw bytes of the packet that the last takeLine() returned, when enabled.
    void setKeepPackets(bool keep) { m_keepPackets = keep; }
    QByteArray lastPacket() const { return m_lastPacket; }

private:
    void drop(int bytes, Drop reason);
    void compact();
    void decodeAhead(const char *body, int available);
    void resetAhead();

    QByteArray m_buffer;
    int m_pos = 0; // start of the unconsumed bytes
    int m_space = 0; // bytes handed out by appendSpace() and not committed yet
    int m_declared = -1; // length of the packet at m_pos once its header is parsed
    DropHandler m_dropHandler;
    bool m_keepPackets = false;
    bool m_deferRelease = false;
    QByteArray m_lastPacket;
    int m_lastPacketSize = 0;
    // The line of a long pending packet, decoded as far as its bytes have arrived. Null
    // while nothing is decoded ahead: the count is not yet there, or it is one that
    // decodeBody() does not read as characters.
    int m_decodeAheadFrom = DecodeAheadDefault;
    bool m_aheadStarted = false; // the pending packet's count has been read
    QString m_ahead;
    int m_aheadUnits = 0; // characters of the line written so far, its head included
    int m_aheadTotal = 0; // characters of the whole line
    QString m_aheadHead; // the head kept apart, if the head finder found one
    int m_aheadSearched = 0; // characters of the rest searched for the mark
    bool m_aheadMarked = false; // the mark was found in the rest
    HeadFinder m_headFinder;
    QString m_mark;
};

#endif
