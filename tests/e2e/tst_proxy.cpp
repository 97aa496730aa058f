// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// plk-peer --proxy end to end, in separate processes: host-demo through the proxy to a
// plk-peer that plays the demo's PLK, the scenario it records replayed, the bytes of
// both directions compared exactly (hostile ones too, with this test as both ends),
// the ends and faults of a conversation, and the proxy's memory under a flood.

#ifdef _WIN32
#include <winsock2.h> // before the windows.h of Qt's headers
#endif

#include "../faults/ProcessMemory.h"
#include "../faults/UnderWine.h"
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

#include <functional>

#ifndef _WIN32
#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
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

QByteArray packet(int category, bool flag, quint64 id, const QString &payload)
{
    return ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(category, flag, id, payload));
}

// The processes of the demo's conversation run together while this test waits on one
// of them without an event loop; their output goes to files in the folder (see
// PeerProcess::startPeerWritingTo).
struct DemoPeer
{
    QProcess process;
    QString outputFile;
    QString errorFile;

    quint16 start(const QTemporaryDir &dir, const QString &name, const QStringList &args)
    {
        outputFile = dir.filePath(name + QStringLiteral(".out"));
        errorFile = dir.filePath(name + QStringLiteral(".err"));
        return PeerProcess::startPeerWritingTo(process, PeerPath, args, outputFile, errorFile);
    }
    QByteArray output() const { return PeerProcess::fileText(outputFile); }
    QString transcript(const char *who) const
    {
        return QStringLiteral("--- %1 (status %2) stdout:\n%3--- stderr:\n%4\n")
            .arg(QLatin1String(who))
            .arg(process.exitCode())
            .arg(QString::fromUtf8(output()), QString::fromUtf8(PeerProcess::fileText(errorFile)));
    }
};

// Runs host-demo against a port, its output and errors written to the file; its exit
// status.
int runDemo(quint16 port, const QString &outputFile, QByteArray *out)
{
    QProcess demo;
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.setStandardOutputFile(outputFile);
    demo.start(DemoPath, { QString::number(port) });
    const bool ended = finish(demo);
    *out = PeerProcess::fileText(outputFile);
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
    // Listens as PLK and starts the proxy to it, for one host (--once), with ARGS; the
    // proxy's port, or 0.
    quint16 startProxy(QProcess &proxy, const QStringList &args = {})
    {
        if (!listen())
            return 0;
        return startPeer(proxy,
            QStringList { QStringLiteral("--proxy"), QString::number(plkServer.serverPort()),
                QStringLiteral("--once") }
                + args);
    }
    // The same, and the host connected through it.
    bool connectThroughProxy(QProcess &proxy, const QStringList &args = {})
    {
        const quint16 port = startProxy(proxy, args);
        return port != 0 && connect(port);
    }
};

// plk-peer given ARGS ends with status 2 and MESSAGE on stderr, never saying it listens.
void verifyUsageError(const QStringList &args, const QString &message)
{
    QProcess peer;
    peer.start(PeerPath, args);
    QVERIFY(finish(peer));
    const QByteArray stdoutText = peer.readAllStandardOutput();
    const QString err = QString::fromUtf8(peer.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY2(!stdoutText.contains("listening"), stdoutText.constData());
    QCOMPARE(peer.exitCode(), 2);
}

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

// The fault events of a transcript, without their times, as text for comparing.
QStringList faultEvents(const QByteArray &out)
{
    QStringList events;
    for (const QJsonObject &event : jsonEvents(out))
        if (event.value(QStringLiteral("event")).toString() == QLatin1String("fault"))
            events << QStringLiteral("%1 %2 #%3: %4")
                          .arg(event.value(QStringLiteral("direction")).toString(),
                              event.value(QStringLiteral("name")).toString())
                          .arg(event.value(QStringLiteral("packet")).toInt())
                          .arg(event.value(QStringLiteral("detail")).toString());
    return events;
}

// What the far end must get when the fault events of a transcript say what was done
// to each packet: a byte changed, stray bytes before it, sent twice, left out, or
// held until after the others.
QByteArray expectedAfterFaults(
    const QList<QByteArray> &packets, const QList<QJsonObject> &all, const QString &direction)
{
    QList<QJsonObject> events;
    for (const QJsonObject &event : all)
        if (event.value(QStringLiteral("direction")).toString() == direction)
            events << event;
    QList<QByteArray> out;
    QByteArray lateOnes;
    for (int i = 0; i < packets.size(); ++i) {
        QByteArray packet = packets.at(i);
        QByteArray stray;
        bool twice = false, left = false, late = false;
        for (const QJsonObject &event : events) {
            if (event.value(QStringLiteral("event")).toString() != QLatin1String("fault")
                || event.value(QStringLiteral("packet")).toInt() != i + 1)
                continue;
            const QString name = event.value(QStringLiteral("name")).toString();
            const QString detail = event.value(QStringLiteral("detail")).toString();
            if (name == QLatin1String("corrupt")) {
                const auto m = QRegularExpression(QStringLiteral("^byte (\\d+) of .* -> 0x(..)$"))
                                   .match(detail);
                packet[m.captured(1).toInt()] = char(m.captured(2).toInt(nullptr, 16));
            } else if (name == QLatin1String("garbage")) {
                const auto m = QRegularExpression(QStringLiteral(": ([0-9a-f ]+)$")).match(detail);
                stray = QByteArray::fromHex(m.captured(1).toLatin1());
            } else if (name == QLatin1String("duplicate")) {
                twice = true;
            } else if (name == QLatin1String("drop-line")) {
                left = true;
            } else if (name == QLatin1String("late")) {
                late = true;
            }
        }
        if (left)
            continue;
        const QByteArray bytes = stray + packet + (twice ? packet : QByteArray());
        if (late)
            lateOnes += bytes;
        else
            out << bytes;
    }
    return joined(out) + lateOnes;
}

// Where each read of a socket ended, as offsets into all it read, and when.
struct Arrivals
{
    QByteArray bytes;
    QList<int> ends;
    QList<qint64> times;
};

// A host end that reads with the platform's own calls, to tell a reset from a close:
// Qt reports both as the remote host closing.
struct NativeEnd
{
    QByteArray bytes;
    bool closed = false; // the orderly end: a read of 0 bytes
    bool reset = false; // the read failed with "connection reset"
    int error = 0; // the platform's error of the last read
};

#ifdef _WIN32
using NativeSocket = SOCKET;
void closeNative(NativeSocket s) { closesocket(s); }
bool wasReset() { return WSAGetLastError() == WSAECONNRESET; }
#else
using NativeSocket = int;
void closeNative(NativeSocket s) { ::close(s); }
bool wasReset() { return errno == ECONNRESET; }
#endif

// Connects to the port, lets `connected` run (for PLK to send), then reads until the
// connection ends or 30 s have passed.
NativeEnd readNativelyUntilEnd(quint16 port, const std::function<void()> &connected)
{
    NativeEnd end;
#ifdef _WIN32
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
#endif
    const NativeSocket s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        closeNative(s);
        return end;
    }
#ifdef _WIN32
    const DWORD timeout = 30000;
    ::setsockopt(
        s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&timeout), sizeof timeout);
#else
    timeval timeout { 30, 0 };
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
#endif
    connected();
    char buffer[4096];
    for (;;) {
        const int n = int(::recv(s, buffer, sizeof buffer, 0));
        if (n > 0) {
            end.bytes.append(buffer, n);
            continue;
        }
        end.closed = n == 0;
        end.reset = n < 0 && wasReset();
#ifdef _WIN32
        end.error = n < 0 ? WSAGetLastError() : 0;
#else
        end.error = n < 0 ? errno : 0;
#endif
        break;
    }
    closeNative(s);
    return end;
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
    void faultsOnTheWire_data();
    void faultsOnTheWire();
    void faultEndsTheLink_data();
    void faultEndsTheLink();
    void seedRepeatsTheFaults();
    void badFaults_data();
    void badFaults();
    void faultsOnAScript_data();
    void faultsOnAScript();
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
    DemoPeer plk;
    const quint16 plkPort =
        plk.start(dir, QStringLiteral("plk"), { QStringLiteral("--script"), plkScenario });
    QVERIFY2(plkPort != 0, qPrintable(plk.transcript("plk")));
    DemoPeer proxy;
    const quint16 proxyPort = proxy.start(dir, QStringLiteral("proxy"),
        QStringList { QStringLiteral("--proxy"), QString::number(plkPort), QStringLiteral("--once"),
            QStringLiteral("--record"), recorded }
            + proxyArgs);
    QVERIFY2(proxyPort != 0, qPrintable(proxy.transcript("proxy")));
    QByteArray demoOut;
    const int demoStatus = runDemo(proxyPort, dir.filePath(QStringLiteral("demo.out")), &demoOut);
    const bool ended = finish(proxy.process) && finish(plk.process);
    const QByteArray proxyOut = proxy.output();
    const QByteArray plkOut = plk.output();
    const QString all = proxy.transcript("proxy") + plk.transcript("plk")
        + QStringLiteral("--- host-demo:\n") + QString::fromUtf8(demoOut);
    QVERIFY2(ended && demoStatus == 0, qPrintable(all));
    QVERIFY2(proxy.process.exitCode() == 0 && plk.process.exitCode() == 0, qPrintable(all));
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
    DemoPeer replay;
    const quint16 replayPort =
        replay.start(dir, QStringLiteral("replay"), { QStringLiteral("--script"), recorded });
    QVERIFY2(replayPort != 0, qPrintable(replay.transcript("replay")));
    const int replayedStatus =
        runDemo(replayPort, dir.filePath(QStringLiteral("replayed-demo.out")), &demoOut);
    QVERIFY(finish(replay.process));
    const QByteArray replayOut = replay.output();
    const QString replayed = replay.transcript("replay") + QStringLiteral("--- host-demo:\n")
        + QString::fromUtf8(demoOut) + QStringLiteral("--- scenario:\n")
        + QString::fromUtf8(scenario);
    QVERIFY2(replayedStatus == 0 && replay.process.exitCode() == 0, qPrintable(replayed));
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
    QProcess proxy;
    QVERIFY(ends.connectThroughProxy(proxy, { QStringLiteral("--json") }));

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
        QProcess proxy;
        QVERIFY(ends.connectThroughProxy(proxy, { QStringLiteral("--record"), recorded }));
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
    QTest::addColumn<QStringList>("faults");
    QTest::newRow("PLK floods a host that stops reading") << true << QStringList();
    QTest::newRow("the host floods a PLK that stops reading") << false << QStringList();
    // Faults that hold bytes back count them toward the same mark.
    QTest::newRow("PLK floods through latency")
        << true << QStringList { "--fault", "latency:ms=100" };
    QTest::newRow("the host floods through bandwidth")
        << false << QStringList { "--fault", "bandwidth:kbps=400000,dir=up" };
}

// The proxy stops reading a side while the other does not read, so its memory stays
// bounded, and once the reader catches up every byte arrives, in order.
void tst_proxy::floodKeepsMemoryBounded()
{
    QFETCH(bool, plkFloods);
    QFETCH(QStringList, faults);
    Ends ends;
    QProcess proxy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A small quarantine, or freed chunks count as resident under AddressSanitizer.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
        env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=16"));
    proxy.setProcessEnvironment(env);
    QVERIFY(ends.connectThroughProxy(proxy, faults));
    const qint64 pid = proxy.processId();
    const qint64 baseline = ProcessMemory::ofProcess(pid).resident;
    QVERIFY2(baseline > 0, "the proxy's memory cannot be read");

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
    const ProcessMemory::Usage whileHeld = ProcessMemory::ofProcess(pid);
    const qint64 held = whileHeld.resident - baseline;
    const qint64 peak = whileHeld.peak - baseline;
    const qint64 bound = (ProcessMemory::underSanitizer() ? 96 : 40) << 20;
    qInfo("proxy memory while held back: %lld KiB resident over its start, peak %lld KiB "
          "(bound %lld KiB); %lld bytes had left the sender",
        held >> 10, peak >> 10, bound >> 10, handedOn);
    QVERIFY2(peak < bound, qPrintable(QString::number(peak)));

    // The reader catches up: everything arrives, in order. With faults, bytes go on
    // packet by packet, and the last 11 of bytes that make none (they might begin a
    // start marker) wait for more or for the end: the sender ends once it has sent all.
    reader->setReadBufferSize(0); // reads as fast as the bytes come now
    qint64 received = 0;
    bool inOrder = true;
    // Read while the proxy lives: with --once it ends as soon as the last bytes are out,
    // and a process that has ended has no memory to read.
    qint64 lastPeak = -1;
    const auto readPeak = [&] { lastPeak = qMax(lastPeak, ProcessMemory::ofProcess(pid).peak); };
    QVERIFY(QTest::qWaitFor(
        [&] {
            readPeak();
            if (!faults.isEmpty() && sent >= FloodBytes && sender->bytesToWrite() == 0
                && sender->state() == QAbstractSocket::ConnectedState)
                sender->disconnectFromHost();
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
    readPeak();
    QVERIFY2(lastPeak > 0, "the proxy's memory could not be read while it caught up");
    const qint64 wholePeak = lastPeak - baseline;
    qInfo("proxy memory peak over the whole flood: %lld KiB over its start", wholePeak >> 10);
    QVERIFY2(wholePeak < bound, qPrintable(QString::number(wholePeak)));
    if (sender->state() == QAbstractSocket::ConnectedState)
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
        << QStringList { "--proxy", "0" } << "--proxy wants PLK's port, 1 to 65535, not \"0\"";
    QTest::newRow("record where nothing can be written") << QStringList { "--proxy", "1",
        "--record", "/nonexistent/dir/x.scenario" } << "cannot write /nonexistent/dir/x.scenario";
}

// A bad combination is a usage error that says what is wrong.
void tst_proxy::badOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    verifyUsageError(args, message);
}

enum class WireCheck { Bytes, Cuts, Slices };
Q_DECLARE_METATYPE(WireCheck)

void tst_proxy::faultsOnTheWire_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QList<int>>("touched"); // PLK's packets that the faults name
    QTest::addColumn<int>("minMs"); // the last byte comes no sooner
    QTest::addColumn<WireCheck>("check");

    const QList<int> all { 1, 2, 3, 4 };
    QTest::newRow("latency") << QStringList { "latency:ms=300" } << all << 300 << WireCheck::Bytes;
    QTest::newRow("latency with jitter")
        << QStringList { "latency:ms=200,jitter=100" } << all << 100 << WireCheck::Bytes;
    QTest::newRow("bandwidth") << QStringList { "bandwidth:kbps=4" } << all << 400
                               << WireCheck::Bytes;
    QTest::newRow("slice") << QStringList { "slice:bytes=2-5,gap=15" } << all << 0
                           << WireCheck::Slices;
    QTest::newRow("split-at in the length")
        << QStringList { "split-at:part=length,gap=300" } << all << 300 << WireCheck::Cuts;
    QTest::newRow("split-at anywhere")
        << QStringList { "split-at:boundary,gap=200" } << all << 200 << WireCheck::Cuts;
    QTest::newRow("stall after two lines")
        << QStringList { "stall:ms=400,after=2" } << QList<int> { 3 } << 400 << WireCheck::Bytes;
    for (const char *part : { "marker", "length", "count", "body", "trailer" })
        QTest::newRow(qPrintable(QStringLiteral("corrupt the %1").arg(QLatin1String(part))))
            << QStringList { QStringLiteral("corrupt:part=%1").arg(QLatin1String(part)) } << all
            << 0 << WireCheck::Bytes;
    QTest::newRow("corrupt one category only")
        << QStringList { "corrupt:category=20001" } << QList<int> { 1, 3 } << 0 << WireCheck::Bytes;
    QTest::newRow("garbage") << QStringList { "garbage:bytes=8" } << all << 0 << WireCheck::Bytes;
    QTest::newRow("duplicate one category")
        << QStringList { "duplicate:category=20002" } << QList<int> { 4 } << 0 << WireCheck::Bytes;
    QTest::newRow("drop-line of one category") << QStringList { "drop-line:category=20001" }
                                               << QList<int> { 1, 3 } << 0 << WireCheck::Bytes;
    QTest::newRow("late answer") << QStringList { "late:ms=500" } << QList<int> { 2 } << 500
                                 << WireCheck::Bytes;
    QTest::newRow("probability 0")
        << QStringList { "corrupt:p=0", "drop-line:p=0" } << QList<int>() << 0 << WireCheck::Bytes;
    QTest::newRow("the host's direction only")
        << QStringList { "duplicate:dir=up", "garbage:bytes=3,dir=up" } << QList<int>() << 0
        << WireCheck::Bytes;
    QTest::newRow("both directions") << QStringList { "duplicate:dir=both,category=10021" }
                                     << QList<int> { 2 } << 0 << WireCheck::Bytes;
}

// Each fault, between this test's host and PLK: the bytes at the far end are those
// sent, changed exactly as the fault events say and no more; faults of time show in
// when the bytes come and how they are cut; a category filter spares the others.
void tst_proxy::faultsOnTheWire()
{
    QFETCH(QStringList, faults);
    QFETCH(QList<int>, touched);
    QFETCH(int, minMs);
    QFETCH(WireCheck, check);

    QStringList args { QStringLiteral("--json"), QStringLiteral("--seed"), QStringLiteral("25") };
    for (const QString &fault : faults)
        args << QStringLiteral("--fault") << fault;
    Ends ends;
    QProcess proxy;
    QVERIFY(ends.connectThroughProxy(proxy, args));

    // The host asks; PLK asks back, answers, asks again and notifies.
    const QByteArray request = packet(10021, false, 1, QStringLiteral("0;Demo tower"));
    const QList<QByteArray> plkPackets { packet(20001, true, 7, QStringLiteral("one")),
        packet(10021, false, 1, QStringLiteral("ok")),
        packet(20001, true, 8, QStringLiteral("three \u4e2d")),
        packet(20002, false, 0, QStringLiteral("four")) };
    ends.host.write(request);
    QByteArray plkGot;
    QVERIFY(
        QTest::qWaitFor([&] { return (plkGot += ends.plk->readAll()).size() >= request.size(); },
            ProcessTimeoutMs));

    Arrivals arrivals;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&ends.host, &QIODevice::readyRead, [&] {
        arrivals.bytes += ends.host.readAll();
        arrivals.ends << arrivals.bytes.size();
        arrivals.times << clock.elapsed();
    });
    writePieces(ends.plk, plkPackets, 20);
    // Until nothing more comes for a while: the slowest fault here holds 0.5 s.
    qint64 lastSize = -1;
    QElapsedTimer still;
    still.start();
    QVERIFY(QTest::qWaitFor(
        [&] {
            plkGot += ends.plk->readAll();
            if (arrivals.bytes.size() != lastSize) {
                lastSize = arrivals.bytes.size();
                still.restart();
            }
            return still.elapsed() > 1000;
        },
        ProcessTimeoutMs));
    ends.plk->disconnectFromHost();
    QVERIFY(disconnected(&ends.host));
    QVERIFY(finish(proxy));
    const QByteArray out = proxy.readAllStandardOutput();
    QVERIFY2(proxy.exitCode() == 0, out.constData());
    const QList<QJsonObject> events = jsonEvents(out);
    const QString context = faultEvents(out).join(QLatin1Char('\n'));

    QCOMPARE(arrivals.bytes.toHex(),
        expectedAfterFaults(plkPackets, events, QStringLiteral("plk -> host")).toHex());
    QCOMPARE(plkGot.toHex(),
        expectedAfterFaults({ request }, events, QStringLiteral("host -> plk")).toHex());
    QList<int> named;
    for (const QJsonObject &event : events)
        if (event.value(QStringLiteral("event")).toString() == QLatin1String("fault")
            && event.value(QStringLiteral("direction")).toString() == QLatin1String("plk -> host")
            && !named.contains(event.value(QStringLiteral("packet")).toInt()))
            named << event.value(QStringLiteral("packet")).toInt();
    QVERIFY2(named == touched, qPrintable(context));
    QVERIFY(!arrivals.times.isEmpty());
    QVERIFY2(arrivals.times.last() >= minMs * 9 / 10,
        qPrintable(QStringLiteral("last byte after %1 ms\n").arg(arrivals.times.last()) + context));

    if (check == WireCheck::Cuts) {
        // Each cut the events name is where one read ended: the rest came later.
        int offset = 0;
        for (int i = 0; i < plkPackets.size(); ++i) {
            for (const QJsonObject &event : events) {
                if (event.value(QStringLiteral("packet")).toInt() != i + 1
                    || event.value(QStringLiteral("name")).toString() != QLatin1String("split-at"))
                    continue;
                const int cut = QRegularExpression(QStringLiteral("^cut after byte (\\d+)"))
                                    .match(event.value(QStringLiteral("detail")).toString())
                                    .captured(1)
                                    .toInt();
                QVERIFY2(arrivals.ends.contains(offset + cut), qPrintable(context));
            }
            offset += plkPackets.at(i).size();
        }
    } else if (check == WireCheck::Slices) {
        // Judged by the proxy's own account of its writes: how the host's reads come
        // out depends on how the kernel coalesces them, which under load is anything.
        // Each packet went out in pieces of 2 to 5 bytes (the last one 1 to 5), and
        // the pauses between them held back the last byte.
        const QRegularExpression cutInto(QStringLiteral("^(\\d+) bytes cut into (\\d+) writes"));
        int sliced = 0, cutBytes = 0, pauses = 0;
        for (const QJsonObject &event : events) {
            if (event.value(QStringLiteral("name")).toString() != QLatin1String("slice")
                || event.value(QStringLiteral("direction")).toString() != QLatin1String("plk -> host"))
                continue;
            const QRegularExpressionMatch match =
                cutInto.match(event.value(QStringLiteral("detail")).toString());
            QVERIFY2(match.hasMatch(), qPrintable(context));
            const int bytes = match.captured(1).toInt();
            const int writes = match.captured(2).toInt();
            QVERIFY2(2 * (writes - 1) + 1 <= bytes && bytes <= 5 * writes, qPrintable(context));
            ++sliced;
            cutBytes += bytes;
            pauses += writes - 1;
        }
        QCOMPARE(sliced, plkPackets.size());
        QCOMPARE(cutBytes, arrivals.bytes.size());
        QVERIFY2(arrivals.times.last() >= pauses * 15 * 9 / 10,
            qPrintable(QStringLiteral("last byte after %1 ms, %2 pauses of 15 ms\n")
                           .arg(arrivals.times.last())
                           .arg(pauses)
                + context));
    }
}

void tst_proxy::faultEndsTheLink_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("bytes"); // of PLK's, that reach the host
    QTest::addColumn<bool>("reset");

    const int first = packet(20001, true, 7, QStringLiteral("one")).size();
    QTest::newRow("close after bytes") << "close:after=50bytes" << 50 << false;
    QTest::newRow("reset after bytes") << "reset:after=50bytes" << 50 << true;
    QTest::newRow("close after a line") << "close:after=1lines" << first << false;
    QTest::newRow("reset after a line") << "reset:after=1lines" << first << true;
}

// The link ends where the fault says, with a close or a reset that the host's end
// reads as such; PLK's connection is closed too.
void tst_proxy::faultEndsTheLink()
{
    QFETCH(QString, fault);
    QFETCH(int, bytes);
    QFETCH(bool, reset);

    Ends ends;
    QProcess proxy;
    const quint16 port = ends.startProxy(proxy, { QStringLiteral("--fault"), fault });
    QVERIFY(port != 0);
    const QByteArray sent = packet(20001, true, 7, QStringLiteral("one"))
        + packet(20002, false, 0, QStringLiteral("two, never seen"));
    const NativeEnd end = readNativelyUntilEnd(port, [&] {
        QVERIFY(QTest::qWaitFor(
            [&] { return ends.plkServer.hasPendingConnections(); }, ProcessTimeoutMs));
        ends.plk = ends.plkServer.nextPendingConnection();
        ends.plk->write(sent);
        QVERIFY(ends.plk->waitForBytesWritten(ProcessTimeoutMs));
    });
    QCOMPARE(end.bytes.toHex(), sent.left(bytes).toHex());
    const QString how = QStringLiteral("closed %1, reset %2, error %3")
                            .arg(end.closed)
                            .arg(end.reset)
                            .arg(end.error);
    if (reset && !end.reset && underWine())
        QSKIP(qPrintable(QStringLiteral("Wine does not always deliver a close with a linger time "
                                        "of 0 as a reset (%1)")
                             .arg(how)));
    QVERIFY2(end.reset == reset && end.closed == !reset, qPrintable(how));
    QVERIFY(disconnected(ends.plk));
    QVERIFY(finish(proxy));
    const QByteArray out = proxy.readAllStandardOutput();
    QVERIFY2(out.contains(reset ? "fault reset" : "fault close"), out.constData());
}

// One seed, the same traffic: the same faults, in two runs; the seed is printed.
void tst_proxy::seedRepeatsTheFaults()
{
    QList<QByteArray> plkPackets;
    for (int i = 1; i <= 40; ++i)
        plkPackets << packet(20000 + i % 3, true, quint64(i), QStringLiteral("line %1").arg(i));
    const auto run = [&](const QString &seed, QByteArray *out) {
        Ends ends;
        QProcess proxy;
        if (!ends.connectThroughProxy(proxy,
                { QStringLiteral("--json"), QStringLiteral("--seed"), seed,
                    QStringLiteral("--fault"), QStringLiteral("corrupt:p=0.3"),
                    QStringLiteral("--fault"), QStringLiteral("duplicate:p=0.3"),
                    QStringLiteral("--fault"), QStringLiteral("drop-line:p=0.2,category=20001"),
                    QStringLiteral("--fault"), QStringLiteral("latency:ms=1,jitter=1,p=0.5"),
                    QStringLiteral("--fault"), QStringLiteral("split-at:gap=1,p=0.3") }))
            return false;
        writePieces(ends.plk, plkPackets, 2);
        QTest::qWait(300);
        ends.plk->disconnectFromHost();
        if (!disconnected(&ends.host) || !finish(proxy))
            return false;
        *out = proxy.readAllStandardOutput();
        return true;
    };
    QByteArray first, second, other;
    QVERIFY(run(QStringLiteral("1234"), &first));
    QVERIFY(run(QStringLiteral("1234"), &second));
    QVERIFY(run(QStringLiteral("99"), &other));
    const QList<QJsonObject> events = jsonEvents(first);
    QVERIFY(!events.isEmpty());
    // The first event after the port.
    QCOMPARE(events.value(0).value(QStringLiteral("event")).toString(), QStringLiteral("seed"));
    QCOMPARE(events.value(0).value(QStringLiteral("seed")).toInt(), 1234);
    QVERIFY(faultEvents(first).size() > 10);
    QCOMPARE(faultEvents(second), faultEvents(first));
    QVERIFY(faultEvents(other) != faultEvents(first));
}

void tst_proxy::badFaults_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    const QStringList proxy { "--proxy", "1" };
    const auto fault = [&](const char *text) {
        return proxy + QStringList { QStringLiteral("--fault"), QLatin1String(text) };
    };
    QTest::newRow("unknown fault")
        << fault("jam:ms=3") << "bad --fault \"jam:ms=3\": unknown fault \"jam\"";
    QTest::newRow("bad key") << fault("latency:ms=3,speed=2")
                             << "\"speed\" is not a key of latency";
    QTest::newRow("missing key") << fault("latency")
                                 << "bad --fault \"latency\": latency wants ms=";
    QTest::newRow("not key=value") << fault("latency:ms") << "\"ms\" is not key=value";
    QTest::newRow("value out of range") << fault("latency:ms=-1") << "ms wants milliseconds";
    QTest::newRow("probability above 1") << fault(
        "corrupt:p=1.5") << "bad --fault \"corrupt:p=1.5\": p wants a probability from 0 to 1";
    QTest::newRow("probability not a number") << fault("corrupt:p=nan") << "p wants a probability";
    QTest::newRow("bad direction") << fault("duplicate:dir=left") << "dir wants up, down or both";
    QTest::newRow("bad part") << fault("corrupt:part=header")
                              << "part wants marker, length, count, body, trailer or any";
    QTest::newRow("empty slice range") << fault("slice:bytes=5-2") << "bytes wants a range A-B";
    QTest::newRow("close without a unit")
        << fault("close:after=10") << "after wants N bytes or N lines";
    QTest::newRow("key given twice") << fault("late:ms=1,ms=2") << "ms is given twice";
    QTest::newRow("a script's fault on the host's bytes") << QStringList { "--script", DemoScenario,
        "--fault", "duplicate:dir=up" } << "without --proxy, faults apply to what plk-peer sends";
    QTest::newRow("seed without faults")
        << proxy + QStringList { "--seed", "3" } << "--seed seeds the faults";
    QTest::newRow("bad seed") << fault("duplicate") + QStringList { "--seed", "x" }
                              << "--seed wants a number from 0 to 18446744073709551615, not \"x\"";
    QTest::newRow("chaos with a fault") << QStringList { "--chaos", "1", "--fault", "duplicate" }
                                        << "--fault does not go with --chaos";
    QTest::newRow("chaos without a seed") << QStringList { "--chaos",
        "x" } << "--chaos wants a seed, a number from 0 to 18446744073709551615, not \"x\"";
    QTest::newRow("duration out of range") << QStringList { "--chaos", "1", "--duration", "0" }
                                           << "--duration wants seconds from 1 to 86400, not \"0\"";
    QTest::newRow("duration without chaos")
        << QStringList { "--duration", "5" } << "give --chaos too";
}

// A bad FAULT is a usage error that names it.
void tst_proxy::badFaults()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    verifyUsageError(args, message);
}

void tst_proxy::faultsOnAScript_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("twice"); // each line twice, or the link closed after the first

    QTest::newRow("duplicate") << "duplicate" << true;
    QTest::newRow("close after a line") << "close:after=1lines" << false;
}

// The same faults on what a scenario sends.
void tst_proxy::faultsOnAScript()
{
    QFETCH(QString, fault);
    QFETCH(bool, twice);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("two.scenario"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("notify 20002 one\nnotify 20002 two\nwait 300\nclose\n");
    file.close();
    QProcess peer;
    const quint16 port = startPeer(peer,
        { QStringLiteral("--script"), path, QStringLiteral("--fault"), fault,
            QStringLiteral("--json") });
    QVERIFY(port != 0);
    QTcpSocket host;
    host.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(host.waitForConnected(ProcessTimeoutMs));
    QByteArray got;
    QVERIFY(disconnected(&host, &got));
    QVERIFY(finish(peer));
    const QByteArray out = peer.readAllStandardOutput();
    const QByteArray one = packet(20002, false, 0, QStringLiteral("one"));
    const QByteArray two = packet(20002, false, 0, QStringLiteral("two"));
    QCOMPARE(got.toHex(), (twice ? one + one + two + two : one).toHex());
    QVERIFY2(out.contains("\"event\":\"fault\""), out.constData());
    QVERIFY2(out.contains("\"event\":\"seed\""), out.constData());
}

QTEST_GUILESS_MAIN(tst_proxy)
#include "tst_proxy.moc"
