// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"

#include <QDataStream>
#include <QSet>
#include <QtEndian>
#include <QTest>

#include <cstring>
#include <limits>
#include <string>

Q_DECLARE_METATYPE(std::wstring)

namespace {

QByteArray header(const QByteArray &digits) { return "PACKET_START" + digits; }

// A body as QDataStream would write it, but with any byte count.
QByteArray body(quint32 count, const QByteArray &units)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian<quint32>(count, bytes.data());
    return bytes + units;
}

QByteArray packet(const QByteArray &body)
{
    return header(QByteArray::number(body.size() + 10).rightJustified(8, '0')) + body
        + "PACKET_END";
}

struct Decoded
{
    QStringList lines;
    QList<bool> nulls;
    int maxCapacity = 0; // of the codec's buffer, after any read
};

Decoded decode(const QByteArray &wire, int chunk)
{
    ZORPLKPacketCodec codec;
    Decoded out;
    for (int i = 0; i < wire.size(); i += chunk) {
        codec.append(wire.mid(i, chunk));
        while (const auto line = codec.takeLine()) {
            out.lines << *line;
            out.nulls << line->isNull();
        }
    }
    return out;
}

// The same, the way the link's worker feeds it: into the codec's own buffer, every
// body decoded as it arrives from `aheadFrom` declared bytes on.
// With splitHeads, a message line's head is kept apart as the link keeps it; the
// lines are then the head and the rest joined, and `heads` holds the heads.
Decoded decodeInPlace(const QByteArray &wire, int chunk, int aheadFrom, bool splitHeads = false,
    QStringList *heads = nullptr)
{
    ZORPLKPacketCodec codec;
    codec.setDecodeAheadFrom(aheadFrom);
    codec.setDeferRelease(true);
    if (splitHeads)
        codec.setHeadFinder(&ZORPLKMessageLine::headSize, ZORPLKMessageLine::separator());
    Decoded out;
    for (int i = 0; i < wire.size(); i += chunk) {
        const int n = qMin(chunk, wire.size() - i);
        // More room asked for than written, as a socket read may return less.
        char *space = codec.appendSpace(n + 5);
        std::memcpy(space, wire.constData() + i, size_t(n));
        codec.commitAppend(n);
        QString head;
        while (const auto line = codec.takeLine(splitHeads ? &head : nullptr)) {
            out.lines << (head.isEmpty() ? *line : head + *line);
            out.nulls << line->isNull();
            if (heads)
                *heads << head;
        }
        out.maxCapacity = qMax(out.maxCapacity, codec.bufferCapacity());
        codec.releaseSpare();
    }
    return out;
}

// UTF-16BE characters, n of them, cycling through a few that include a marker's letters.
QByteArray units(int n)
{
    QByteArray bytes;
    const char text[] = "PACKET_ENDxyz\xe9";
    for (int i = 0; i < n; ++i)
        bytes += QByteArray(1, char(i % 7 == 6 ? 0x20 : 0)) + text[i % (sizeof text - 1)];
    return bytes;
}

// The same characters as text.
QString text(int n)
{
    const QByteArray bytes = units(n);
    QString chars(n, Qt::Uninitialized);
    qFromBigEndian<quint16>(bytes.constData(), n, chars.data());
    return chars;
}

} // namespace

class tst_ZORPLKPacketCodec : public QObject
{
    Q_OBJECT
private slots:
    void encode_data();
    void encode();
    void encodeRefusesLinesPastTheLengthField();
    void twoStepPacketIsTheLinesPacket_data();
    void twoStepPacketIsTheLinesPacket();
    void decode_data();
    void decode();
    void clearForgetsAPendingPacket_data();
    void clearForgetsAPendingPacket();
    void bodyReadsAsQDataStream_data();
    void bodyReadsAsQDataStream();
    void reportsDroppedBytes();
    void shortDeclaredLengthIsBadAtOnce();
    void markerlessBytesKeepMemoryFlat();
    void largeDeclaredLengthHoldsOnlyThatPacket();
    void decodingAheadGivesTheSameLines_data();
    void decodingAheadGivesTheSameLines();
    void deferredReleaseKeepsTheBufferUntilAsked();
    void longLineComesWithItsHeadApart();
    void releaseKeepsOnlyThePendingBytes();
    void longPacketTakesItsRoomOnce();
    void declaredLengthAloneTakesBoundedRoom();
    void inPlaceBufferStaysNearTheReadSize();
};

void tst_ZORPLKPacketCodec::encode_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("AB") << QStringLiteral("AB")
                        << QByteArray("PACKET_START00000018\0\0\0\4\0A\0BPACKET_END", 38);
    QTest::newRow("empty") << QString("")
                           << QByteArray("PACKET_START00000014\0\0\0\0PACKET_END", 34);
    QTest::newRow("null") << QString()
                          << QByteArray("PACKET_START00000014\xff\xff\xff\xffPACKET_END", 34);
    // U+4E2D and U+1F600, the latter as its surrogate pair, each unit big-endian
    QTest::newRow("cjk and non-BMP")
        << QString::fromUtf8("\xe4\xb8\xad\xf0\x9f\x98\x80")
        << QByteArray("PACKET_START00000020\0\0\0\6\x4e\x2d\xd8\x3d\xde\x00PACKET_END", 40);
}

void tst_ZORPLKPacketCodec::encode()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, wire);
    const bool null = line.isNull();
    const QByteArray packet = ZORPLKPacketCodec::encode(line);
    QCOMPARE(packet, wire);
    QCOMPARE(line.isNull(), null); // the caller's string is left as it was

    // the same bytes as QDataStream writes them at Qt_5_15, the wire's format
    QByteArray streamed;
    QDataStream stream(&streamed, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_15);
    stream << line;
    QCOMPARE(packet.mid(20, packet.size() - 30), streamed);

    const Decoded back = ::decode(packet, 1);
    QCOMPARE(back.lines, QStringList { line });
    QCOMPARE(back.nulls.value(0), line.isNull());
}

void tst_ZORPLKPacketCodec::encodeRefusesLinesPastTheLengthField()
{
    const int fits = (ZORPLKPacketCodec::MaxDeclaredLength - 14) / 2;
    QString line(fits, QLatin1Char('x'));
    QCOMPARE(ZORPLKPacketCodec::encode(line).size(), 20 + 4 + 2 * fits + 10);
    line.append(QLatin1Char('x'));
    QVERIFY(ZORPLKPacketCodec::encode(line).isEmpty());
}

void tst_ZORPLKPacketCodec::twoStepPacketIsTheLinesPacket_data()
{
    QTest::addColumn<std::wstring>("payload");
    QTest::addColumn<QString>("text"); // what the wire must carry
    QTest::addColumn<QString>("head");

    const QString shortHead = ZORPLKMessageLine::head(7, false, 1);
    QTest::newRow("empty payload") << std::wstring() << QString() << shortHead;
    QTest::newRow("ASCII") << std::wstring(L"floor;3") << QStringLiteral("floor;3") << shortHead;
    // U+4E2D, U+1F600 (a pair on the wire) and the separator, in the payload
    const QString wide = QString::fromUtf8("\xe4\xb8\xad\xf0\x9f\x98\x80:^_^:x");
    QTest::newRow("cjk, non-BMP, separator") << wide.toStdWString() << wide << shortHead;
    // The longest head there is: it must still fit the room in front of the payload.
    QTest::newRow("longest head")
        << std::wstring(L"p") << QStringLiteral("p")
        << ZORPLKMessageLine::head(std::numeric_limits<int>::min(), true,
               std::numeric_limits<quint64>::max());
    if (sizeof(wchar_t) == 4) {
        // Values that UTF-32 holds and UTF-16 cannot: U+FFFD on the wire.
        std::wstring invalid = L"a";
        for (const char32_t beyond : { char32_t(0x110000), char32_t(0xffffffff) })
            invalid += wchar_t(beyond);
        invalid += L"b";
        QTest::newRow("past U+10FFFF") << invalid << QString::fromUtf8("a\xef\xbf\xbd\xef\xbf\xbd" "b")
                                       << shortHead;
    }
}

// encodePayload() on one thread, finishPacket() on another: the bytes are those of
// the whole line's packet, whatever the head's length.
void tst_ZORPLKPacketCodec::twoStepPacketIsTheLinesPacket()
{
    QFETCH(std::wstring, payload);
    QFETCH(QString, text);
    QFETCH(QString, head);

    QByteArray bytes = ZORPLKPacketCodec::encodePayload(payload);
    qint64 units = -1;
    const int start = ZORPLKPacketCodec::finishPacket(bytes, head, &units);
    QVERIFY(start >= 0);
    QCOMPARE(units, qint64(head.size() + text.size()));
    QCOMPARE(bytes.mid(start), ZORPLKPacketCodec::encode(head + text));
}

void tst_ZORPLKPacketCodec::decode_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<QStringList>("lines");

    const QByteArray a = ZORPLKPacketCodec::encode("A");
    const QByteArray bc = ZORPLKPacketCodec::encode("BC");
    const QByteArray two = a + bc;
    QTest::newRow("two in one read") << two << int(two.size()) << QStringList { "A", "BC" };
    QTest::newRow("byte by byte") << two << 1 << QStringList { "A", "BC" };
    QTest::newRow("split inside the digits") << two << 15 << QStringList { "A", "BC" };
    QTest::newRow("split inside the end marker") << two << 31 << QStringList { "A", "BC" };
    QTest::newRow("stray bytes first") << ("xyPACKET_" + two) << 5 << QStringList { "A", "BC" };
    QTest::newRow("stray bytes between") << (a + "junk" + bc) << 7 << QStringList { "A", "BC" };
    QTest::newRow("bytes without a marker") << QByteArray(5000, 'z') << 100 << QStringList {};
    QTest::newRow("marker split across reads after garbage")
        << (QByteArray(3000, 'z') + two) << 1000 << QStringList { "A", "BC" };
    QTest::newRow("bad header") << (header("00x00018") + two) << 3 << QStringList { "A", "BC" };
    QTest::newRow("bad header, nothing after it") << header("abcdefgh") << 4 << QStringList {};
    QTest::newRow("blanks and a sign in the length")
        << (header("  +00016") + a.mid(20)) << 64 << QStringList { "A" };
    QTest::newRow("bad trailer") << (header("00000016") + QByteArray(6, 'q') + "PACKET_XXX" + bc)
                                 << 64 << QStringList { "BC" };
    QTest::newRow("length below ten")
        << (header("00000009") + "PACKET_END" + a) << 2 << QStringList { "A" };
    QTest::newRow("negative length") << (header("-0000001") + a) << 64 << QStringList { "A" };
    QTest::newRow("empty body") << (header("00000010") + "PACKET_END") << 64 << QStringList { "" };
    // The declared length runs into the next packet, whose marker is then found inside.
    QTest::newRow("marker inside a bad packet")
        << (header("00000040") + a + QByteArray(19, '.')) << 64 << QStringList { "A" };
    QTest::newRow("incomplete") << two.left(two.size() - 1) << 64 << QStringList { "A" };
}

void tst_ZORPLKPacketCodec::decode()
{
    QFETCH(QByteArray, wire);
    QFETCH(int, chunk);
    QFETCH(QStringList, lines);
    QCOMPARE(::decode(wire, chunk).lines, lines);
}

void tst_ZORPLKPacketCodec::clearForgetsAPendingPacket_data()
{
    QTest::addColumn<int>("aheadFrom");
    QTest::newRow("decoded at the end") << ZORPLKPacketCodec::DecodeAheadDefault;
    QTest::newRow("decoded ahead") << 1;
}

// A codec reused for a new connection reads the new bytes as if it were new.
void tst_ZORPLKPacketCodec::clearForgetsAPendingPacket()
{
    QFETCH(int, aheadFrom);
    ZORPLKPacketCodec codec;
    codec.setDecodeAheadFrom(aheadFrom);
    // A line taken, then a header whose length is parsed and part of its body.
    codec.append(ZORPLKPacketCodec::encode("A")
        + ZORPLKPacketCodec::encode(QString(100, QLatin1Char('z'))).left(50));
    QCOMPARE(codec.takeLine(), std::optional<QString>("A"));
    QVERIFY(!codec.takeLine());
    codec.clear();
    QCOMPARE(codec.bufferedBytes(), 0);
    codec.append(ZORPLKPacketCodec::encode("BC"));
    QCOMPARE(codec.takeLine().value_or(QStringLiteral("(nothing)")), QStringLiteral("BC"));
    QVERIFY(!codec.takeLine());
}

void tst_ZORPLKPacketCodec::bodyReadsAsQDataStream_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("string") << body(4, QByteArray("\0A\0B", 4));
    QTest::newRow("null") << body(0xffffffffu, {});
    QTest::newRow("zero count") << body(0, {});
    QTest::newRow("odd count") << body(3, QByteArray("\0A\0", 3));
    QTest::newRow("count past the end") << body(8, QByteArray("\0A\0B", 4));
    QTest::newRow("huge count, nothing after it") << body(0x7ffffffe, {});
    // Past the million characters that QDataStream allocates for at a time.
    QTest::newRow("count of three million past the end") << body(6000000, QByteArray("\0A\0B", 4));
    QTest::newRow("three bytes") << QByteArray("\0\0\0", 3);
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("bytes after the string") << body(2, QByteArray("\0Azzz", 5));
}

void tst_ZORPLKPacketCodec::bodyReadsAsQDataStream()
{
    QFETCH(QByteArray, body);
    QString expected;
    QDataStream stream(body);
    stream.setVersion(QDataStream::Qt_5_15);
    stream >> expected;

    const QString decoded = ZORPLKPacketCodec::decodeBody(body.constData(), body.size());
    QCOMPARE(decoded, expected);
    QCOMPARE(decoded.isNull(), expected.isNull());
    QCOMPARE(::decode(packet(body), 1).lines, QStringList { expected });
}

void tst_ZORPLKPacketCodec::reportsDroppedBytes()
{
    ZORPLKPacketCodec codec;
    QList<QPair<int, ZORPLKPacketCodec::Drop>> drops;
    codec.setDropHandler([&](int bytes, ZORPLKPacketCodec::Drop why) {
        drops.append({ bytes, why });
    });
    codec.append("junk" + header("zzzzzzzz") + header("00000016") + "......PACKET_XXX"
        + ZORPLKPacketCodec::encode("A"));
    QCOMPARE(codec.takeLine(), std::optional<QString>("A"));
    using D = ZORPLKPacketCodec::Drop;
    const QList<QPair<int, D>> expected {
        { 4, D::StrayBytes },
        { 12, D::BadHeader },
        { 8, D::StrayBytes },
        { 12, D::BadTrailer },
        { 24, D::StrayBytes },
    };
    QCOMPARE(drops, expected);
}

void tst_ZORPLKPacketCodec::shortDeclaredLengthIsBadAtOnce()
{
    ZORPLKPacketCodec codec;
    int badTrailers = 0;
    codec.setDropHandler([&](int, ZORPLKPacketCodec::Drop why) {
        badTrailers += why == ZORPLKPacketCodec::Drop::BadTrailer;
    });
    codec.append(header("00000005") + "abc"); // fewer bytes than declared, still not waiting
    QVERIFY(!codec.takeLine());
    QCOMPARE(badTrailers, 1);
    QVERIFY(codec.bufferedBytes() <= 11);
}

void tst_ZORPLKPacketCodec::markerlessBytesKeepMemoryFlat()
{
    ZORPLKPacketCodec codec;
    const QByteArray garbage(1 << 16, 'g');
    for (int i = 0; i < 1024; ++i) { // 64 MiB
        codec.append(garbage);
        QVERIFY(!codec.takeLine());
        QVERIFY(codec.bufferedBytes() <= 11);
    }
    QVERIFY(codec.bufferCapacity() <= 2 * garbage.size());
    codec.append(QByteArray("PACKET_S"));
    QVERIFY(!codec.takeLine());
    codec.append(ZORPLKPacketCodec::encode("A").mid(8));
    QCOMPARE(codec.takeLine(), std::optional<QString>("A"));
}

void tst_ZORPLKPacketCodec::largeDeclaredLengthHoldsOnlyThatPacket()
{
    ZORPLKPacketCodec codec;
    codec.append(header("99999999"));
    const QByteArray filler(1 << 20, 'f');
    qint64 fed = 0;
    while (fed < 99999999) {
        const int n = int(qMin<qint64>(filler.size(), 99999999 - fed));
        codec.append(filler.left(n));
        fed += n;
        QVERIFY(!codec.takeLine());
    }
    QVERIFY(codec.bufferCapacity() < 2 * (99999999 + 20));
    // The trailer is not there: the marker is dropped, and the scan goes on after it.
    codec.append(ZORPLKPacketCodec::encode("after"));
    QCOMPARE(codec.takeLine(), std::optional<QString>("after"));
    QVERIFY(!codec.takeLine());
    QCOMPARE(codec.bufferedBytes(), 0);
}

void tst_ZORPLKPacketCodec::decodingAheadGivesTheSameLines_data()
{
    QTest::addColumn<QByteArray>("wire");
    const QByteArray before = ZORPLKPacketCodec::encode("before");
    const QByteArray after = ZORPLKPacketCodec::encode("after");
    QTest::newRow("long line") << before + packet(body(2 * 3000, units(3000))) + after;
    QTest::newRow("count short of the body") << before + packet(body(2 * 10, units(3000))) + after;
    QTest::newRow("odd count") << before + packet(body(2 * 3000 - 1, units(3000))) + after;
    QTest::newRow("count past the body") << before + packet(body(2 * 3001, units(3000))) + after;
    QTest::newRow("null string") << before + packet(body(0xffffffffu, units(3000))) + after;
    QTest::newRow("empty string") << before + packet(body(0, units(3000))) + after;
    QTest::newRow("short body") << before + packet(QByteArray("\0\0")) + after;
    // Thirteen declared bytes: the "count" runs into the end marker and is even; there is
    // no room for any character.
    QTest::newRow("count inside the end marker")
        << before + header("00000013") + QByteArray("\x7f\xff\xff") + "PACKET_END" + after;
    // The length points one byte short of the end marker: the marker is dropped, and the
    // scan goes on inside the body, where a whole packet waits.
    QByteArray inner =
        packet(body(2 * 3000, units(1000) + ZORPLKPacketCodec::encode("inner") + units(1000)));
    inner.replace(12, 8, QByteArray::number(inner.size() - 20 - 1).rightJustified(8, '0'));
    QTest::newRow("bad trailer, a packet inside") << before + inner + after;
    QTest::newRow("two long lines back to back")
        << packet(body(2 * 2000, units(2000))) + packet(body(2 * 2500, units(2500)));
    const QString payload = text(3000);
    QTest::newRow("message line") << before
            + ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(1, false, 5, payload)) + after;
    // The fields fill more than the characters looked at: the line stays whole.
    QTest::newRow("head past the first characters") << ZORPLKPacketCodec::encode(
        QString(300, QLatin1Char(' ')) + QStringLiteral("1:^_^:0:^_^:5:^_^:") + payload);
    QTest::newRow("line shorter than the first characters")
        << ZORPLKPacketCodec::encode(QStringLiteral("1:^_^:0:^_^:5:^_^:tiny"));
    // A separator in the payload, wherever the reads cut it: the line comes whole.
    for (const int at : { 0, 1, 1000, 2995 })
        QTest::addRow("separator in the payload at %d", at)
            << ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(
                   1, false, 5, QString(payload).replace(at, 5, QStringLiteral(":^_^:"))));
}

void tst_ZORPLKPacketCodec::decodingAheadGivesTheSameLines()
{
    QFETCH(QByteArray, wire);
    const Decoded expected = ::decode(wire, wire.size());
    QVERIFY(!expected.lines.isEmpty());
    for (const int chunk : { 1, 3, 7, 100, 4096, int(wire.size()) }) {
        for (const int aheadFrom : { 1, 16, ZORPLKPacketCodec::DecodeAheadDefault }) {
            for (const bool splitHeads : { false, true }) {
                const Decoded got = decodeInPlace(wire, chunk, aheadFrom, splitHeads);
                QCOMPARE(got.lines, expected.lines);
                QCOMPARE(got.nulls, expected.nulls);
            }
        }
    }
}

void tst_ZORPLKPacketCodec::deferredReleaseKeepsTheBufferUntilAsked()
{
    const QByteArray wire = packet(body(2 * (2 << 20), units(2 << 20))); // 4 MiB of text
    for (const bool deferred : { false, true }) {
        ZORPLKPacketCodec codec;
        codec.setDeferRelease(deferred);
        codec.append(wire.left(100));
        codec.append(wire.mid(100));
        QVERIFY(codec.takeLine());
        QVERIFY(!codec.takeLine());
        QCOMPARE(codec.hasSpareToRelease(), deferred);
        QCOMPARE(codec.bufferCapacity() > (1 << 20), deferred);
        codec.releaseSpare();
        QVERIFY(codec.bufferCapacity() <= (1 << 20));
        QVERIFY(!codec.hasSpareToRelease());
        // Bytes still pending are kept through a release.
        codec.append(wire + ZORPLKPacketCodec::encode("next").left(30));
        QVERIFY(codec.takeLine());
        QVERIFY(!codec.takeLine());
        codec.releaseSpare();
        codec.append(ZORPLKPacketCodec::encode("next").mid(30));
        QCOMPARE(codec.takeLine(), std::optional<QString>("next"));
    }
}

// A long message line's payload is decoded into a string of its own, which the message
// line takes over as it is.
void tst_ZORPLKPacketCodec::longLineComesWithItsHeadApart()
{
    const QString payload = text(5000);
    const QString line = ZORPLKMessageLine::compose(20003, true, 42, payload);
    QStringList heads;
    const Decoded got = decodeInPlace(ZORPLKPacketCodec::encode(line), 1000, 16, true, &heads);
    QCOMPARE(got.lines, QStringList { line });
    QCOMPARE(heads, QStringList { QStringLiteral("20003:^_^:1:^_^:42:^_^:") });

    QString rest = payload;
    const QChar *characters = rest.constData();
    const auto parsed = ZORPLKMessageLine::parse(QString(heads[0]), std::move(rest));
    QVERIFY(parsed);
    QCOMPARE(parsed->category, 20003);
    QVERIFY(parsed->flag);
    QCOMPARE(parsed->id, quint64(42));
    QCOMPARE(parsed->payload.constData(), characters); // taken over, not moved or copied
    // A separator in the payload, even right at its start or cut by the reads: the line
    // comes whole, and is refused as such.
    for (const int at : { 0, 1, 999 - 24, 4995 }) {
        const QString bad = ZORPLKMessageLine::compose(
            20003, true, 42, QString(payload).replace(at, 5, QStringLiteral(":^_^:")));
        QStringList badHeads;
        const Decoded whole =
            decodeInPlace(ZORPLKPacketCodec::encode(bad), 1000, 16, true, &badHeads);
        QCOMPARE(whole.lines, QStringList { bad });
        QCOMPARE(badHeads, QStringList { QString() });
        QVERIFY(!ZORPLKMessageLine::parse(QString(), QString(bad)));
    }
    QVERIFY(!ZORPLKMessageLine::parse(QStringLiteral("1:^_^:0:^_^:"), QString(payload)));
    QVERIFY(ZORPLKMessageLine::parse(QString(), QString(line)));
}

// As the link's reader meets it: a large packet has left a large buffer, whose release
// is queued; by the time it runs, the next read has put two small packets and the start
// of a longer one there. The release keeps exactly the pending bytes.
void tst_ZORPLKPacketCodec::releaseKeepsOnlyThePendingBytes()
{
    ZORPLKPacketCodec codec;
    codec.setDeferRelease(true);
    QList<ZORPLKPacketCodec::Drop> drops;
    codec.setDropHandler([&](int, ZORPLKPacketCodec::Drop why) { drops.append(why); });
    const auto feed = [&codec](const QByteArray &bytes) {
        std::memcpy(codec.appendSpace(int(bytes.size())), bytes.constData(), size_t(bytes.size()));
        codec.commitAppend(int(bytes.size()));
    };
    QStringList lines;
    const auto take = [&] {
        while (const auto line = codec.takeLine())
            lines << *line;
    };

    feed(ZORPLKPacketCodec::encode(QString(1 << 20, QLatin1Char('L'))));
    take();
    QCOMPARE(lines.size(), 1);
    const QByteArray longer = ZORPLKPacketCodec::encode(QString(100, QLatin1Char('b')));
    const QByteArray a = ZORPLKPacketCodec::encode("A");
    feed(a + a + longer.left(150)); // more pending than consumed: not moved to the front
    take();
    QVERIFY(codec.hasSpareToRelease());
    codec.releaseSpare();
    QVERIFY(codec.bufferCapacity() <= (1 << 20));
    QCOMPARE(codec.bufferedBytes(), 150);
    feed(longer.mid(150));
    take();
    lines.removeFirst();
    QCOMPARE(lines, (QStringList { "A", "A", QString(100, QLatin1Char('b')) }));
    QVERIFY(drops.isEmpty());
}

// A long packet arriving read by read, with the release of spare room asked between
// the reads as the link asks for it: the packet's room is taken once, when its header
// has come, and neither grown (a growth copies all that the buffer holds) nor given
// back while it fills.
void tst_ZORPLKPacketCodec::longPacketTakesItsRoomOnce()
{
    const QString line = text(3 << 20);
    const QByteArray packet = ZORPLKPacketCodec::encode(line);
    ZORPLKPacketCodec codec;
    codec.setDeferRelease(true);
    QStringList lines;
    QSet<int> capacities; // while the packet is pending
    const int piece = 256 << 10;
    for (int at = 0; at < packet.size(); at += piece) {
        const int n = qMin(piece, int(packet.size()) - at);
        std::memcpy(codec.appendSpace(n), packet.constData() + at, size_t(n));
        codec.commitAppend(n);
        while (const auto got = codec.takeLine())
            lines << *got;
        if (lines.isEmpty())
            capacities << codec.bufferCapacity();
        codec.releaseSpare();
        if (lines.isEmpty())
            capacities << codec.bufferCapacity();
    }
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first() == line);
    QCOMPARE(capacities.size(), 1);
    QVERIFY(*capacities.begin() >= packet.size());
}

// A header alone takes no more room than the bound, however long a packet it declares:
// the peer has sent a few bytes, not the packet.
void tst_ZORPLKPacketCodec::declaredLengthAloneTakesBoundedRoom()
{
    ZORPLKPacketCodec codec;
    codec.setDeferRelease(true);
    codec.append(QByteArray("PACKET_START99999999") + QByteArray(4096, 'x'));
    QVERIFY(!codec.takeLine());
    QVERIFY2(codec.bufferCapacity() <= ZORPLKPacketCodec::WholeRoomUpTo,
        QByteArray::number(codec.bufferCapacity()));
}

// Read after read of small packets, each read ending on a packet's end, the reader's
// buffer starts over at its front: it never grows past the size of a read.
void tst_ZORPLKPacketCodec::inPlaceBufferStaysNearTheReadSize()
{
    const QByteArray one = ZORPLKPacketCodec::encode(QString(100, QLatin1Char('s')));
    const int count = 20000;
    const Decoded got =
        decodeInPlace(one.repeated(count), int(one.size()), ZORPLKPacketCodec::DecodeAheadDefault);
    QCOMPARE(got.lines.size(), count);
    QCOMPARE(got.lines.last(), QString(100, QLatin1Char('s')));
    // decodeInPlace() asks for 5 bytes more than it writes.
    QVERIFY2(got.maxCapacity <= 2 * (one.size() + 5), QByteArray::number(got.maxCapacity));
}

QTEST_APPLESS_MAIN(tst_ZORPLKPacketCodec)
#include "tst_zorplkpacketcodec.moc"
