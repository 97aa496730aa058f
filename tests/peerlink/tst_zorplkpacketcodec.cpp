#include "ZORPLKPacketCodec.h"

#include <QDataStream>
#include <QtEndian>
#include <QTest>

namespace {

QByteArray header(const QByteArray &digits)
{
    return "PACKET_START" + digits;
}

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

} // namespace

class tst_ZORPLKPacketCodec : public QObject
{
    Q_OBJECT
private slots:
    void encode_data();
    void encode();
    void encodeRefusesLinesPastTheLengthField();
    void decode_data();
    void decode();
    void clearForgetsAPendingPacket();
    void bodyReadsAsQDataStream_data();
    void bodyReadsAsQDataStream();
    void reportsDroppedBytes();
    void shortDeclaredLengthIsBadAtOnce();
    void markerlessBytesKeepMemoryFlat();
    void largeDeclaredLengthHoldsOnlyThatPacket();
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
    QTest::newRow("length below ten") << (header("00000009") + "PACKET_END" + a) << 2
                                      << QStringList { "A" };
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

// A codec reused for a new connection reads the new bytes as if it were new.
void tst_ZORPLKPacketCodec::clearForgetsAPendingPacket()
{
    ZORPLKPacketCodec codec;
    // A line taken, then a header whose length is parsed and part of its body.
    codec.append(ZORPLKPacketCodec::encode("A") + header("00000100") + QByteArray(30, 'b'));
    QCOMPARE(codec.takeLine(), std::optional<QString>("A"));
    QVERIFY(!codec.takeLine());
    codec.clear();
    QCOMPARE(codec.bufferedBytes(), 0);
    codec.append(ZORPLKPacketCodec::encode("BC"));
    QCOMPARE(codec.takeLine(), std::optional<QString>("BC"));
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
    codec.setDropHandler([&](int bytes, ZORPLKPacketCodec::Drop why) { drops.append({ bytes, why }); });
    codec.append("junk" + header("zzzzzzzz") + header("00000016") + "......PACKET_XXX"
                 + ZORPLKPacketCodec::encode("A"));
    QCOMPARE(codec.takeLine(), std::optional<QString>("A"));
    using D = ZORPLKPacketCodec::Drop;
    const QList<QPair<int, D>> expected {
        { 4, D::StrayBytes }, { 12, D::BadHeader },  { 8, D::StrayBytes },
        { 12, D::BadTrailer }, { 24, D::StrayBytes },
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

QTEST_APPLESS_MAIN(tst_ZORPLKPacketCodec)
#include "tst_zorplkpacketcodec.moc"
