// plk-peer --proxy end to end, in separate processes: host-demo through the proxy to a
// plk-peer that plays the demo's PLK, the scenario it records replayed, the bytes of
// both directions compared exactly (hostile ones too, with this test as both ends),
// the ends and faults of a conversation, and the proxy's memory under a flood.

#include "PeerProcess.h"
#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOR4_PROXY_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZOR4_PROXY_TEST_ASAN 1
#endif

namespace {

const QString PeerPath = QStringLiteral(PLK_PEER_PATH);
const QString DemoPath = QStringLiteral(HOST_DEMO_PATH);
const QString DemoScenario = QStringLiteral(DEMO_SCENARIO);

constexpr int ProcessTimeoutMs = PeerProcess::TimeoutMs;

quint16 startPeer(QProcess &peer, const QStringList &args)
{
    return PeerProcess::startPeer(peer, PeerPath, args);
}

using PeerProcess::finish;

QString outputOf(const char *who, QProcess &process, const QByteArray &out)
{
    return PeerProcess::transcript(who, process, out) + QLatin1Char('\n');
}

QByteArray packet(int category, bool flag, quint64 id, const QString &payload)
{
    return ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(category, flag, id, payload));
}

// Runs host-demo against a port; its exit status.
int runDemo(quint16 port, QByteArray *out)
{
    QProcess demo;
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start(DemoPath, { QString::number(port) });
    const bool ended = finish(demo);
    *out = demo.readAllStandardOutput();
    return ended ? demo.exitCode() : -1;
}

// Reads from a socket until `size` bytes have come (or the time is up).
bool readAtLeast(QTcpSocket *socket, QByteArray &got, int size, int timeoutMs = ProcessTimeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            if (socket)
                got += socket->readAll();
            return got.size() >= size;
        },
        timeoutMs);
}

// Pieces written one at a time with a pause between, so that they arrive apart.
void writePieces(QTcpSocket *socket, const QList<QByteArray> &pieces, int gapMs)
{
    for (const QByteArray &piece : pieces) {
        socket->write(piece);
        socket->flush();
        QTest::qWait(gapMs);
    }
}

QByteArray joined(const QList<QByteArray> &pieces)
{
    QByteArray all;
    for (const QByteArray &piece : pieces)
        all += piece;
    return all;
}

QList<QByteArray> pieces(const QByteArray &bytes, int size)
{
    QList<QByteArray> out;
    for (int at = 0; at < bytes.size(); at += size)
        out << bytes.mid(at, size);
    return out;
}

// What the codec makes of one direction's bytes: lines and dropped bytes.
struct Decoded
{
    int lines = 0;
    int dropped = 0;
};

Decoded decode(const QByteArray &bytes)
{
    Decoded decoded;
    ZORPLKPacketCodec codec;
    codec.setDropHandler([&](int count, ZORPLKPacketCodec::Drop) { decoded.dropped += count; });
    codec.append(bytes);
    while (codec.takeLine())
        ++decoded.lines;
    return decoded;
}

QList<QJsonObject> jsonEvents(const QByteArray &out)
{
    QList<QJsonObject> events;
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith('{'))
            events << QJsonDocument::fromJson(line).object();
    return events;
}

// This test as both ends of the link: PLK listening, the host connecting through
// the proxy.
struct Ends
{
    QTcpServer plkServer;
    QTcpSocket host;
    QPointer<QTcpSocket> plk;

    bool listen() { return plkServer.listen(QHostAddress::LocalHost, 0); }
    bool connect(quint16 proxyPort)
    {
        host.connectToHost(QHostAddress::LocalHost, proxyPort);
        if (!host.waitForConnected(ProcessTimeoutMs))
            return false;
        if (!QTest::qWaitFor([&] { return plkServer.hasPendingConnections(); }, ProcessTimeoutMs))
            return false;
        plk = plkServer.nextPendingConnection();
        return plk;
    }
};

bool disconnected(QTcpSocket *socket, QByteArray *rest = nullptr)
{
    return QTest::qWaitFor(
        [&] {
            if (!socket)
                return true;
            const QByteArray bytes = socket->readAll();
            if (rest)
                *rest += bytes;
            return socket->state() == QAbstractSocket::UnconnectedState;
        },
        ProcessTimeoutMs);
}

// The flood: bytes that hold no start marker, so the proxy's decoder keeps none of
// them, and whose offset can be checked at the receiving end.
char floodByte(qint64 offset) { return char((offset * 7) % 251); }

QByteArray floodChunk(qint64 offset, int size)
{
    QByteArray chunk(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        chunk[i] = floodByte(offset + i);
    return chunk;
}

// Resident memory of another process and its peak, from /proc (Linux only).
qint64 statusField(qint64 pid, const char *name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

bool underSanitizer()
{
#ifdef ZOR4_PROXY_TEST_ASAN
    return true;
#else
    return false;
#endif
}

} // namespace

class tst_proxy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void demoThroughProxy_data();
    void demoThroughProxy();
    void bytesPassUnchanged_data();
    void bytesPassUnchanged();
    void hostileConversationRecordedAndReplayed();
    void plkNotListening();
    void floodKeepsMemoryBounded_data();
    void floodKeepsMemoryBounded();
    void badOptions_data();
    void badOptions();
};

void tst_proxy::demoThroughProxy_data()
{
    QTest::addColumn<QStringList>("proxyArgs");
    QTest::addColumn<QStringList>("transcriptHas");

    QTest::newRow("readable transcript") << QStringList()
                                         << QStringList { "host -> plk  10021 "
                                                          "ZORToPLKSyncProjectInfoMessage  flag=0 "
                                                          "id=1  payload: 0;Demo tower",
                                                "plk -> host  20001  flag=1 id=7  payload: "
                                                "{\"ask\":\"floors\"}",
                                                "the host closed the connection; closing PLK's" };
    QTest::newRow("json, hexdump and timing")
        << QStringList { "--json", "--hexdump", "--record-timing" }
        << QStringList { "\"direction\":\"plk -> host\"", "\"packet\":\"5041434b45545f5354415254" };
}

// host-demo passes through the proxy with a plk-peer as its PLK, and the scenario
// recorded on the way passes again against host-demo alone.
void tst_proxy::demoThroughProxy()
{
    if (DemoPath.isEmpty())
        QSKIP("host-demo is not built");
    QFETCH(QStringList, proxyArgs);
    QFETCH(QStringList, transcriptHas);

    QTemporaryDir dir;
    const QString recorded = dir.filePath(QStringLiteral("demo.recorded"));
    QString plkScenario = DemoScenario;
    const bool timing = proxyArgs.contains(QStringLiteral("--record-timing"));
    if (timing) {
        // This PLK thinks before it answers the host's request.
        QFile demo(DemoScenario);
        QVERIFY(demo.open(QIODevice::ReadOnly));
        plkScenario = dir.filePath(QStringLiteral("slow.scenario"));
        QFile slow(plkScenario);
        QVERIFY(slow.open(QIODevice::WriteOnly));
        slow.write(demo.readAll().replace("\nreply ok\n", "\nwait 400\nreply ok\n"));
    }
    QProcess plk;
    const quint16 plkPort = startPeer(plk, { QStringLiteral("--script"), plkScenario });
    QVERIFY(plkPort != 0);
    QProcess proxy;
    const quint16 proxyPort = startPeer(proxy,
        QStringList { QStringLiteral("--proxy"), QString::number(plkPort), QStringLiteral("--once"),
            QStringLiteral("--record"), recorded }
            + proxyArgs);
    QVERIFY(proxyPort != 0);
    QByteArray demoOut;
    const int demoStatus = runDemo(proxyPort, &demoOut);
    const bool ended = finish(proxy) && finish(plk);
    const QByteArray proxyOut = proxy.readAllStandardOutput();
    const QByteArray plkOut = plk.readAllStandardOutput();
    const QString all = outputOf("proxy", proxy, proxyOut) + outputOf("plk", plk, plkOut)
        + QStringLiteral("--- host-demo:\n") + QString::fromUtf8(demoOut);
    QVERIFY2(ended && demoStatus == 0, qPrintable(all));
    QVERIFY2(proxy.exitCode() == 0 && plk.exitCode() == 0, qPrintable(all));
    QVERIFY2(plkOut.contains("script passed"), qPrintable(all));
    for (const QString &text : transcriptHas)
        QVERIFY2(proxyOut.contains(text.toUtf8()), qPrintable(text + QLatin1Char('\n') + all));

    QFile file(recorded);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray scenario = file.readAll();
    // PLK's question goes out as recorded; its answer to the host's request is tied to
    // that request, by name when the host's answer to PLK came in between.
    QVERIFY2(scenario.contains("\nrequest 20001 7 {\"ask\":\"floors\"}\n"), scenario.constData());
    QVERIFY2(QRegularExpression(QStringLiteral("\n(reply|reply-to h1) ok\n"))
                 .match(QString::fromUtf8(scenario))
                 .hasMatch(),
        scenario.constData());
    QVERIFY2(scenario.trimmed().endsWith("expect-disconnect"), scenario.constData());
    if (timing) {
        const auto pause =
            QRegularExpression(QStringLiteral("\nwait (\\d+)\n(reply|reply-to h1) ok\n"))
                .match(QString::fromUtf8(scenario));
        QVERIFY2(pause.hasMatch() && pause.captured(1).toInt() >= 350, scenario.constData());
    }

    // The recording plays the real PLK's side now.
    QProcess replay;
    const quint16 replayPort = startPeer(replay, { QStringLiteral("--script"), recorded });
    QVERIFY2(replayPort != 0, qPrintable(QString::fromUtf8(replay.readAllStandardError())));
    const int replayedStatus = runDemo(replayPort, &demoOut);
    QVERIFY(finish(replay));
    const QByteArray replayOut = replay.readAllStandardOutput();
    const QString replayed = outputOf("replay", replay, replayOut)
        + QStringLiteral("--- host-demo:\n") + QString::fromUtf8(demoOut)
        + QStringLiteral("--- scenario:\n") + QString::fromUtf8(scenario);
    QVERIFY2(replayedStatus == 0 && replay.exitCode() == 0, qPrintable(replayed));
    QVERIFY2(replayOut.contains("script passed"), qPrintable(replayed));
}

void tst_proxy::bytesPassUnchanged_data()
{
    QTest::addColumn<QList<QByteArray>>("fromHost");
    QTest::addColumn<QList<QByteArray>>("fromPlk");
    QTest::addColumn<bool>("plkCloses");

    const QByteArray ask = packet(10021, false, 1, QStringLiteral("0;Demo tower"));
    const QByteArray answer = packet(10021, false, 1, QStringLiteral("ok"));
    const QByteArray badTrailer = "PACKET_START00000050" + QByteArray::fromHex("00000016")
        + "PACKET_END" + packet(20002, false, 0, QStringLiteral("after"));
    QTest::newRow("stray bytes, host closes")
        << QList<QByteArray> { "junk" + ask } << QList<QByteArray> { "garbage!" + answer } << false;
    QTest::newRow("bad headers, PLK closes")
        << QList<QByteArray> { "PACKET_STARTnotdigit" + ask }
        << QList<QByteArray> { "PACKET_STARTnotdigit" + answer } << true;
    QTest::newRow("bad trailers") << QList<QByteArray> { badTrailer }
                                  << QList<QByteArray> { badTrailer } << true;
    QTest::newRow("split packets") << pieces(ask + ask, 7) << pieces(answer, 3) << false;
    QTest::newRow("malformed lines, non-ASCII, an unfinished packet")
        << QList<QByteArray> { ZORPLKPacketCodec::encode(QStringLiteral("two:^_^:fields")),
               packet(10003, false, 2, QStringLiteral("\u00e9\u4e2d\n\t")) }
        << QList<QByteArray> { ZORPLKPacketCodec::encode(QStringLiteral("")),
               QByteArray::fromHex("00ff00ff"), QByteArray("PACKET_START000000") }
        << false;
}

// Whatever either side sends reaches the other byte for byte, however it is cut,
// while the transcript shows each direction's lines and drops; either side's
// close closes the other.
void tst_proxy::bytesPassUnchanged()
{
    QFETCH(QList<QByteArray>, fromHost);
    QFETCH(QList<QByteArray>, fromPlk);
    QFETCH(bool, plkCloses);

    Ends ends;
    QVERIFY(ends.listen());
    QProcess proxy;
    const quint16 port = startPeer(proxy,
        { QStringLiteral("--proxy"), QString::number(ends.plkServer.serverPort()),
            QStringLiteral("--once"), QStringLiteral("--json") });
    QVERIFY(port != 0);
    QVERIFY(ends.connect(port));

    const QByteArray hostSent = joined(fromHost);
    const QByteArray plkSent = joined(fromPlk);
    writePieces(&ends.host, fromHost, 5);
    writePieces(ends.plk, fromPlk, 5);
    QByteArray plkGot, hostGot;
    QVERIFY(readAtLeast(ends.plk, plkGot, hostSent.size()));
    QVERIFY(readAtLeast(&ends.host, hostGot, plkSent.size()));
    QTest::qWait(100); // nothing more may come
    plkGot += ends.plk->readAll();
    hostGot += ends.host.readAll();
    QCOMPARE(plkGot.toHex(), hostSent.toHex());
    QCOMPARE(hostGot.toHex(), plkSent.toHex());

    QTcpSocket *closer = plkCloses ? ends.plk.data() : &ends.host;
    QTcpSocket *other = plkCloses ? &ends.host : ends.plk.data();
    closer->disconnectFromHost();
    QVERIFY(disconnected(other));
    QVERIFY(finish(proxy));
    const QByteArray out = proxy.readAllStandardOutput();
    QVERIFY2(proxy.exitCode() == 0, out.constData());

    // The transcript decodes each direction as the receiving end does.
    QHash<QString, Decoded> shown;
    for (const QJsonObject &event : jsonEvents(out)) {
        const QString direction = event.value(QStringLiteral("direction")).toString();
        const QString kind = event.value(QStringLiteral("event")).toString();
        if (kind == QLatin1String("line"))
            ++shown[direction].lines;
        else if (kind == QLatin1String("dropped"))
            shown[direction].dropped += event.value(QStringLiteral("bytes")).toInt();
    }
    const Decoded toPlk = decode(hostSent);
    const Decoded toHost = decode(plkSent);
    QCOMPARE(shown.value(QStringLiteral("host -> plk")).lines, toPlk.lines);
    QCOMPARE(shown.value(QStringLiteral("host -> plk")).dropped, toPlk.dropped);
    QCOMPARE(shown.value(QStringLiteral("plk -> host")).lines, toHost.lines);
    QCOMPARE(shown.value(QStringLiteral("plk -> host")).dropped, toHost.dropped);
    const QByteArray closing = plkCloses ? "PLK closed the connection; closing the host's"
                                         : "the host closed the connection; closing PLK's";
    QVERIFY2(out.contains(closing), out.constData());
}

// A conversation with hostile bytes both ways and an answer to an earlier request,
// recorded; the recording, replayed to a host that sends the same, gives that host
// the very bytes PLK gave.
void tst_proxy::hostileConversationRecordedAndReplayed()
{
    const QByteArray hostFirst = packet(10021, false, 1, QStringLiteral("first")) + "stray"
        + packet(10035, false, 2, QStringLiteral("second"));
    const QByteArray split = packet(20001, true, 7, QStringLiteral("{\"ask\":\"floors\"}"));
    const QList<QByteArray> plkPieces { "junk" + QByteArray("PACKET_STARTnotdigit"),
        packet(10021, false, 1, QStringLiteral("answers the first")), split.left(9), split.mid(9),
        ZORPLKPacketCodec::encode(QStringLiteral("20002:^_^:three fields")),
        packet(10035, false, 2, QStringLiteral("line\nbreak")) };
    const QByteArray hostThen = packet(10032, true, 7, QStringLiteral("0;3 floors"));
    const QByteArray plkLast = "PACKET_START0000";

    QTemporaryDir dir;
    const QString recorded = dir.filePath(QStringLiteral("hostile.recorded"));
    QByteArray hostGot;
    {
        Ends ends;
        QVERIFY(ends.listen());
        QProcess proxy;
        const quint16 port = startPeer(proxy,
            { QStringLiteral("--proxy"), QString::number(ends.plkServer.serverPort()),
                QStringLiteral("--once"), QStringLiteral("--record"), recorded });
        QVERIFY(port != 0);
        QVERIFY(ends.connect(port));
        ends.host.write(hostFirst);
        QByteArray plkGot;
        QVERIFY(readAtLeast(ends.plk, plkGot, hostFirst.size()));
        writePieces(ends.plk, plkPieces, 20);
        QVERIFY(readAtLeast(&ends.host, hostGot, joined(plkPieces).size()));
        ends.host.write(hostThen);
        QVERIFY(readAtLeast(ends.plk, plkGot, hostFirst.size() + hostThen.size()));
        QCOMPARE(plkGot, hostFirst + hostThen);
        ends.plk->write(plkLast);
        ends.plk->flush();
        QTest::qWait(100);
        ends.plk->disconnectFromHost();
        QVERIFY(disconnected(&ends.host, &hostGot));
        QVERIFY(finish(proxy));
        QCOMPARE(proxy.exitCode(), 0);
        QCOMPARE(hostGot, joined(plkPieces) + plkLast);
    }

    QFile file(recorded);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray scenario = file.readAll();
    QVERIFY2(scenario.contains("\nreply-to h1 answers the first\n"), scenario.constData());
    QVERIFY2(scenario.contains("\nraw "), scenario.constData());
    QVERIFY2(scenario.trimmed().endsWith("close"), scenario.constData());

    QProcess replay;
    const quint16 port = startPeer(replay, { QStringLiteral("--script"), recorded });
    QVERIFY(port != 0);
    QTcpSocket host;
    host.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(host.waitForConnected(ProcessTimeoutMs));
    host.write(hostFirst);
    QByteArray replayed;
    QVERIFY(readAtLeast(&host, replayed, joined(plkPieces).size()));
    host.write(hostThen);
    QVERIFY(disconnected(&host, &replayed)); // the recording ends with PLK's close
    QVERIFY(finish(replay));
    const QByteArray out = replay.readAllStandardOutput();
    QVERIFY2(replay.exitCode() == 0, qPrintable(out + "\n" + scenario));
    QCOMPARE(replayed.toHex(), hostGot.toHex());
}

// PLK goes away between two hosts: the second one's connection is closed at once and
// the transcript says why.
void tst_proxy::plkNotListening()
{
    Ends ends;
    QVERIFY(ends.listen());
    const quint16 plkPort = ends.plkServer.serverPort();
    QProcess proxy;
    const quint16 port = startPeer(proxy, { QStringLiteral("--proxy"), QString::number(plkPort) });
    QVERIFY(port != 0);
    QVERIFY(ends.connect(port));
    ends.plk->disconnectFromHost();
    QVERIFY(disconnected(&ends.host));
    ends.plkServer.close(); // PLK has quit

    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(second.waitForConnected(ProcessTimeoutMs));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(disconnected(&second));
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));

    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] { return (out += proxy.readAllStandardOutput()).count("host disconnected") == 2; },
        ProcessTimeoutMs));
    proxy.kill(); // it serves hosts until stopped
    proxy.waitForFinished();
    const QString expected = QStringLiteral("PLK is not listening on 127.0.0.1:%1 (").arg(plkPort);
    QVERIFY2(out.contains(expected.toUtf8()), out.constData());
    QVERIFY2(out.contains("closed the host's connection"), out.constData());
}

void tst_proxy::floodKeepsMemoryBounded_data()
{
    QTest::addColumn<bool>("plkFloods");
    QTest::newRow("PLK floods a host that stops reading") << true;
    QTest::newRow("the host floods a PLK that stops reading") << false;
}

// The proxy stops reading a side while the other does not read, so its memory stays
// bounded, and once the reader catches up every byte arrives, in order.
void tst_proxy::floodKeepsMemoryBounded()
{
    QFETCH(bool, plkFloods);
    Ends ends;
    QVERIFY(ends.listen());
    QProcess proxy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A small quarantine, or freed chunks count as resident under AddressSanitizer.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
        env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=16"));
    proxy.setProcessEnvironment(env);
    const quint16 port = startPeer(proxy,
        { QStringLiteral("--proxy"), QString::number(ends.plkServer.serverPort()),
            QStringLiteral("--once") });
    QVERIFY(port != 0);
    QVERIFY(ends.connect(port));
    const qint64 pid = proxy.processId();
    const qint64 baseline = statusField(pid, "VmRSS");
    if (baseline < 0) {
        proxy.kill();
        proxy.waitForFinished();
        QSKIP("no /proc to read the proxy's memory from");
    }

    QTcpSocket *sender = plkFloods ? ends.plk.data() : &ends.host;
    QTcpSocket *reader = plkFloods ? &ends.host : ends.plk.data();
    reader->setReadBufferSize(64 << 10); // this end holds little while it does not read
    constexpr qint64 FloodBytes = 96 << 20;
    constexpr int ChunkBytes = 1 << 20;
    qint64 sent = 0;
    const auto fill = [&] {
        while (sent < FloodBytes && sender->bytesToWrite() < 2 * ChunkBytes) {
            sender->write(floodChunk(sent, ChunkBytes));
            sent += ChunkBytes;
        }
    };
    QObject::connect(sender, &QIODevice::bytesWritten, sender, fill);
    fill();

    // Until the sender is held back: nothing more leaves it for a second.
    qint64 handedOn = -1;
    QElapsedTimer still;
    still.start();
    QVERIFY(QTest::qWaitFor(
        [&] {
            const qint64 now = sent - sender->bytesToWrite();
            if (now != handedOn) {
                handedOn = now;
                still.restart();
            }
            return still.elapsed() > 1000;
        },
        ProcessTimeoutMs));
    QVERIFY2(handedOn < FloodBytes,
        qPrintable(QStringLiteral("%1 bytes left the sender: nothing held it back").arg(handedOn)));
    const qint64 held = statusField(pid, "VmRSS") - baseline;
    const qint64 peak = statusField(pid, "VmHWM") - baseline;
    const qint64 bound = (underSanitizer() ? 96 : 40) << 20;
    qInfo("proxy memory while held back: %lld KiB resident over its start, peak %lld KiB "
          "(bound %lld KiB); %lld bytes had left the sender",
        held >> 10, peak >> 10, bound >> 10, handedOn);
    QVERIFY2(peak < bound, qPrintable(QString::number(peak)));

    // The reader catches up: everything arrives, in order.
    reader->setReadBufferSize(0); // reads as fast as the bytes come now
    qint64 received = 0;
    bool inOrder = true;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QByteArray bytes = reader->readAll();
            for (int i = 0; i < bytes.size() && inOrder; ++i)
                inOrder = bytes.at(i) == floodByte(received + i);
            received += bytes.size();
            return received >= FloodBytes || !inOrder;
        },
        ProcessTimeoutMs * 2));
    QVERIFY(inOrder);
    QCOMPARE(received, FloodBytes);
    // Catching up cost no more: the peak of the whole flood stays in the bound.
    const qint64 wholePeak = statusField(pid, "VmHWM") - baseline;
    qInfo("proxy memory peak over the whole flood: %lld KiB over its start", wholePeak >> 10);
    QVERIFY2(wholePeak < bound, qPrintable(QString::number(wholePeak)));
    sender->disconnectFromHost();
    QVERIFY(disconnected(reader));
    QVERIFY(finish(proxy));
    const QByteArray out = proxy.readAllStandardOutput();
    const QByteArray side = plkFloods ? "PLK" : "the host";
    QVERIFY2(out.contains("stopped reading " + side), out.right(2000).constData());
    QVERIFY2(out.contains("reading " + side + " again"), out.right(2000).constData());
}

void tst_proxy::badOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("record without proxy")
        << QStringList { "--record", "x.scenario" } << "give --proxy too";
    QTest::newRow("timing without record")
        << QStringList { "--proxy", "1", "--record-timing" } << "--record-timing needs --record";
    QTest::newRow("proxy with a script")
        << QStringList { "--proxy", "1", "--script", DemoScenario } << "--script plays PLK itself";
    QTest::newRow("proxy to port 0")
        << QStringList { "--proxy", "0" } << "--proxy wants PLK's port, 1 to 65535";
    QTest::newRow("record where nothing can be written") << QStringList { "--proxy", "1",
        "--record", "/nonexistent/dir/x.scenario" } << "cannot write /nonexistent/dir/x.scenario";
}

void tst_proxy::badOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QProcess peer;
    peer.start(PeerPath, args);
    QVERIFY(finish(peer));
    const QString out =
        QString::fromUtf8(peer.readAllStandardOutput() + peer.readAllStandardError());
    QVERIFY2(out.contains(message), qPrintable(out));
    QCOMPARE(peer.exitCode(), 2);
}

QTEST_GUILESS_MAIN(tst_proxy)
#include "tst_proxy.moc"
