// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// End to end, in separate processes: plk-peer plays PLK, a host built on the
// library (e2e-host or the demo) talks to it over 127.0.0.1, and the scenario's
// exit status says whether PLK saw what it expected.

#ifdef _WIN32
#include <winsock2.h> // before the windows.h of UnderWine.h
#endif

#include "PeerProcess.h"
#include "../faults/UnderWine.h"
#include "../peerlink/ForeignListener.h"
#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"

#include <QDataStream>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#endif

Q_DECLARE_METATYPE(ForeignListener::Options)

namespace {

// The build passes these paths in as string macros.
const QString PeerPath = QStringLiteral(PLK_PEER_PATH);
const QString HostPath = QStringLiteral(E2E_HOST_PATH);
const QString ReconnectHostPath = QStringLiteral(RECONNECT_HOST_PATH);
const QString ReadmeHostPath = QStringLiteral(README_HOST_PATH);
// This path may be empty when the demo is not built. Tests that need the demo must check for that
// and skip, or leave out their rows.
const QString DemoPath = QStringLiteral(HOST_DEMO_PATH);
const QString ScenarioDir = QStringLiteral(SCENARIO_DIR);
const QString DemoScenario = QStringLiteral(DEMO_SCENARIO);

constexpr int ProcessTimeoutMs = PeerProcess::TimeoutMs;

// Puts the path of plk-peer in front of the shared helper. The port it returns is the one to give
// to the host; callers take 0 as a failed start.
quint16 startPeer(QProcess &peer, const QStringList &args)
{
    return PeerProcess::startPeer(peer, PeerPath, args);
}

using PeerProcess::finish;

using PeerProcess::transcript;

// What a host run against a started peer left behind, once both have ended.
struct Conversation
{
    // True when both processes ended within their time limit. Exit codes mean something only then,
    // so tests check this first.
    bool ended = false;
    QByteArray peerOut;
    QString transcripts; // both sides, for failure messages
};

// The caller has already started the peer, since the host needs its port. The host's two output
// channels are merged, so its error messages appear in the transcript too. The peer must end by
// itself, through its script or --once, or finish() will run out of time.
Conversation converse(
    QProcess &peer, QProcess &host, const QString &program, const QStringList &args)
{
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(program, args);
    Conversation conversation;
    // Both results are taken before they are combined. Writing finish(host) && finish(peer) would
    // skip the peer when the host hangs, and its output would be read too early.
    const bool hostEnded = finish(host);
    const bool peerEnded = finish(peer);
    conversation.ended = hostEnded && peerEnded;
    // Reading empties the process's buffer, so the bytes are kept here and handed to transcript().
    // A test that reads the peer's output again after converse() gets nothing.
    conversation.peerOut = peer.readAllStandardOutput();
    conversation.transcripts = transcript("plk-peer", peer, conversation.peerOut)
        + QLatin1Char('\n') + transcript("host", host, host.readAllStandardOutput());
    return conversation;
}

// Reads a process's output into `seen` until it holds `text`.
bool waitForOutput(QProcess &process, QByteArray &seen, const QByteArray &text)
{
    QElapsedTimer clock;
    clock.start();
    // The loop ends when the text is found, the time is up or the process has stopped. Checking
    // `seen` first lets a caller pass in output it has already collected.
    while (!seen.contains(text) && clock.elapsed() < ProcessTimeoutMs
        && process.state() == QProcess::Running) {
        // This wakes on new output or after one second, so the whole wait can run about a second
        // past ProcessTimeoutMs. Reading afterwards also picks up what a process wrote just before
        // it ended.
        process.waitForReadyRead(1000);
        seen += process.readAllStandardOutput();
    }
    // The loop can end for reasons other than success, so the text is looked up once more.
    return seen.contains(text);
}

// PLK's end of one connection, played by the test: writes lines, reads the host's.
struct PLKEnd
{
    QTcpSocket *socket = nullptr;
    ZORPLKPacketCodec codec;
    QStringList lines;

    void send(const QString &line) { socket->write(ZORPLKPacketCodec::encode(line)); }
    // Reads what has come, and any line it completes.
    void read()
    {
        codec.append(socket->readAll());
        while (const std::optional<QString> line = codec.takeLine())
            lines << *line;
    }
};

// Ends the sending side of a socket only (TCP's half-close): the peer reads the end of
// the stream, and this end may still read.
bool halfClose(qintptr descriptor)
{
#ifdef Q_OS_WIN
    return ::shutdown(SOCKET(descriptor), SD_SEND) == 0;
#else
    return ::shutdown(int(descriptor), SHUT_WR) == 0;
#endif
}

} // namespace

class tst_e2e : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scenario_data();
    void scenario();
    void answers_data();
    void answers();
    void demoWithoutAnswer();
    void demoStopsWhenTheLinkEnds();
    void demoPrintsPayloadsWhole();
    void demoTellsWhyThereIsNoLink_data();
    void demoTellsWhyThereIsNoLink();
    void verboseLogsToStandardError();
    void scenarioAcrossHosts();
    void showsWhatTheHostSent();
    void oneHostAtATime();
    void severalHostsOnOnePLKPort();
    void plkHalfCloses();
    void peerGoesDownAndComesBack();
    void hostSurvivesPLKRestarts_data();
    void hostSurvivesPLKRestarts();
    void readmeHost();
    void interactive();
    void badInput_data();
    void badInput();
    void usage_data();
    void usage();
};

void tst_e2e::scenario_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("hostArgs");
    QTest::addColumn<int>("peerStatus");
    QTest::addColumn<int>("hostStatus");
    QTest::addColumn<QStringList>("peerSays");

    // With --echo the host answers a request of the given category by sending its payload back
    // behind "echo:", as interactive() shows. The option is repeated, once per category.
    const QStringList echo { QStringLiteral("--echo"), QStringLiteral("1"),
        QStringLiteral("--echo"), QStringLiteral("2") };
    QTest::newRow("resync after bad bytes")
        << ScenarioDir + QStringLiteral("/resync.scenario") << HostPath << echo << 0 << 0
        << QStringList { QStringLiteral("script passed") };
    QTest::newRow("split and merged packets")
        << ScenarioDir + QStringLiteral("/split.scenario") << HostPath << echo << 0 << 0
        << QStringList { QStringLiteral("sending it in chunks of 1 bytes"),
               QStringLiteral("script passed") };
    // The scenario is meant to fail, so the peer must return 1 while the host still ends with 0.
    // The message has to name the step's position, its line and its text as written.
    QTest::newRow("unmet expectation names its step")
        << ScenarioDir + QStringLiteral("/fail.scenario") << HostPath << echo << 1 << 0
        << QStringList { QStringLiteral(
                             "script failed at step 3 (line 5: expect 10015 within=300)"),
               QStringLiteral("no matching host line within 300 ms") };
    QTest::newRow("expectations are ordered")
        << ScenarioDir + QStringLiteral("/order.scenario") << HostPath << echo << 1 << 0
        << QStringList { QStringLiteral(
                             "script failed at step 4 (line 6: expect 1 id=1 within=300)"),
               QStringLiteral("0 other host lines came since the last match") };
    QTest::newRow("an unordered group takes its lines in any order")
        << ScenarioDir + QStringLiteral("/unordered.scenario") << HostPath << echo << 0 << 0
        << QStringList { QStringLiteral("step 4 (line 7) ok: unordered"),
               QStringLiteral("script passed") };
    QTest::newRow("an unordered group names the expects it missed")
        << ScenarioDir + QStringLiteral("/unordered-fail.scenario") << HostPath << echo << 1 << 0
        << QStringList { QStringLiteral("script failed at step 3 (line 5: unordered)"),
               QStringLiteral("for 1 of the group's 3 expects (line 7: expect 1 id=9 "
                              "within=300)") };
    // A row whose program does not exist could only fail, so it is added just when the demo was
    // built.
    if (!DemoPath.isEmpty())
        QTest::newRow("host-demo with its scenario")
            << DemoScenario << DemoPath << QStringList() << 0 << 0
            << QStringList { QStringLiteral("script passed") };
}

void tst_e2e::scenario()
{
    QFETCH(QString, script);
    QFETCH(QString, host);
    QFETCH(QStringList, hostArgs);
    QFETCH(int, peerStatus);
    QFETCH(int, hostStatus);
    QFETCH(QStringList, peerSays);

    QProcess peer;
    const quint16 port = startPeer(peer, { QStringLiteral("--script"), script });
    // A port of 0 means that the peer never listened. Its standard error usually tells why, and no
    // host has been started yet.
    QVERIFY2(port != 0, qPrintable(QString::fromUtf8(peer.readAllStandardError())));

    QProcess hostProcess;
    // Hosts take the port as their first argument, with the row's own options after it.
    const Conversation run =
        converse(peer, hostProcess, host, QStringList { QString::number(port) } + hostArgs);
    const QByteArray &peerOut = run.peerOut;
    const QString &both = run.transcripts;

    QVERIFY2(run.ended, qPrintable(both));
    // Exit codes are checked with QVERIFY2, not QCOMPARE, so that a mismatch prints both
    // transcripts: the bare numbers would not show which step went wrong.
    QVERIFY2(peer.exitCode() == peerStatus, qPrintable(both));
    QVERIFY2(hostProcess.exitCode() == hostStatus, qPrintable(both));
    for (const QString &text : peerSays)
        QVERIFY2(
            QString::fromUtf8(peerOut).contains(text), qPrintable(text + QLatin1Char('\n') + both));
}

void tst_e2e::answers_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("waitSeconds");
    QTest::addColumn<int>("hostStatus");

    // The delay is in milliseconds and the wait in seconds. In the second row the host gives up
    // after 1 s, well before the answer is due at 2500 ms, and ends with 3.
    QTest::newRow("answer in time") << 0 << 5 << 0;
    QTest::newRow("answer after the wait gave up") << 2500 << 1 << 3;
}

void tst_e2e::answers()
{
    QFETCH(int, delayMs);
    QFETCH(int, waitSeconds);
    QFETCH(int, hostStatus);

    QProcess peer;
    // No script runs here: --answer replies to each request of category 10015, and --once makes
    // the peer end when its host has left, which finish() depends on.
    const quint16 port = startPeer(peer,
        { QStringLiteral("--once"), QStringLiteral("--answer"), QStringLiteral("10015=bye"),
            QStringLiteral("--delay"), QString::number(delayMs) });
    QVERIFY(port != 0);
    QProcess hostProcess;
    const Conversation run = converse(peer, hostProcess, HostPath,
        { QString::number(port), QStringLiteral("--ask"), QStringLiteral("10015"),
            QStringLiteral("--wait"), QString::number(waitSeconds) });
    const QByteArray &peerOut = run.peerOut;
    const QString &both = run.transcripts;
    QVERIFY2(run.ended, qPrintable(both));
    QVERIFY2(hostProcess.exitCode() == hostStatus, qPrintable(both));
    // The peer ends with 0 in both rows: an answer that could not be delivered because the host
    // had left is no failure of the peer.
    QVERIFY2(peer.exitCode() == 0, qPrintable(both));
    // The request goes out with id 1, and the answer checked below must carry the same id, since
    // that is what ties the two together.
    QVERIFY2(
        peerOut.contains("host -> plk  10015 ZORToPLKAskExitMessage  flag=0 id=1  payload: ask"),
        qPrintable(both));
    if (delayMs == 0)
        QVERIFY2(
            peerOut.contains("plk -> host  10015  flag=0 id=1  payload: bye"), qPrintable(both));
    else // the host gave up and hung up before the delayed answer was due
        QVERIFY2(!peerOut.contains("plk -> host"), qPrintable(both));
}

// A peer that never answers: the demo says so and fails, after the rest of its steps.
void tst_e2e::demoWithoutAnswer()
{
    // QSKIP leaves the test at once and reports it as skipped, so a build without the demo does
    // not count as a failure.
    if (DemoPath.isEmpty())
        QSKIP("host-demo is not built");
    QProcess peer;
    const quint16 port = startPeer(peer, { QStringLiteral("--once") });
    QVERIFY(port != 0);
    QProcess demo;
    demo.setProcessChannelMode(QProcess::MergedChannels);
    // One second replaces the demo's default wait of 5 s, which keeps the test short. The peer was
    // started without --answer, so it has nothing to send.
    demo.start(DemoPath, { QString::number(port), QStringLiteral("--wait"), QStringLiteral("1") });
    const bool demoEnded = finish(demo);
    const bool peerEnded = finish(peer);
    const QByteArray out = demo.readAllStandardOutput();
    QVERIFY2(demoEnded && peerEnded, out.constData());
    // Status 1 means that PLK did not answer. demoStopsWhenTheLinkEnds() expects 3 for a link that
    // ended, so the two cases can be told apart by status alone.
    QCOMPARE(demo.exitCode(), 1);
    QVERIFY2(out.contains("no answer within 1 s"), out.constData());
    QVERIFY2(out.contains("done, but PLK did not answer"), out.constData());
    // This proves that the question did reach the peer: without it, a demo that never sent
    // anything would also report a missing answer.
    QVERIFY(peer.readAllStandardOutput().contains("ZORToPLKAskExitMessage"));
}

// PLK closes the link during the demo's wait: the demo says so, not that the time ran
// out, and sends nothing more.
void tst_e2e::demoStopsWhenTheLinkEnds()
{
    if (DemoPath.isEmpty())
        QSKIP("host-demo is not built");
    QProcess peer;
    const quint16 port = startPeer(
        peer, { QStringLiteral("--script"), ScenarioDir + QStringLiteral("/demo-close.scenario") });
    QVERIFY(port != 0);
    QProcess demo;
    // The default wait is kept here, because the peer's script closes the link before the wait
    // could run out.
    const Conversation run = converse(peer, demo, DemoPath, { QString::number(port) });
    QVERIFY2(run.ended, qPrintable(run.transcripts));
    QVERIFY2(peer.exitCode() == 0, qPrintable(run.transcripts));
    QVERIFY2(demo.exitCode() == 3, qPrintable(run.transcripts));
    const QString &both = run.transcripts;
    QVERIFY2(both.contains(QLatin1String("PLK closed the link during the wait: no answer can "
                                         "come")),
        qPrintable(both));
    QVERIFY2(both.contains(QLatin1String("the link to PLK has ended: nothing more is sent")),
        qPrintable(both));
    // Two things must be absent: the message of a wait that timed out, and the heading of the
    // demo's third part, which would show that it went on after the link had ended.
    QVERIFY2(!both.contains(QLatin1String("no answer within")), qPrintable(both));
    QVERIFY2(!both.contains(QLatin1String("3. reporting")), qPrintable(both));
}

// PLK's payload is printed whole, past its U+0000, with its unpaired surrogate, as the
// library's log escapes them.
void tst_e2e::demoPrintsPayloadsWhole()
{
    if (DemoPath.isEmpty())
        QSKIP("host-demo is not built");
    QProcess peer;
    const quint16 port = startPeer(
        peer, { QStringLiteral("--script"), ScenarioDir + QStringLiteral("/demo-payload.scenario") });
    QVERIFY(port != 0);
    QProcess demo;
    const Conversation run = converse(peer, demo, DemoPath, { QString::number(port) });
    QVERIFY2(run.ended && peer.exitCode() == 0, qPrintable(run.transcripts));
    QVERIFY2(run.transcripts.contains(
                 QLatin1String("PLK asks (category 20001, id 7): \"a\\x00b\\ud800c\\u2028\\\"\"")),
        qPrintable(run.transcripts));
    QVERIFY2(run.transcripts.contains(QLatin1String("PLK's answer: \"ok\"")),
        qPrintable(run.transcripts));
}

void tst_e2e::demoTellsWhyThereIsNoLink_data()
{
    QTest::addColumn<ForeignListener::Options>("listener");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("says"); // one of them, in the demo's last words
    QTest::addColumn<QString>("neverSays");

    // A PLK that accepts and ends at once fails an attempt while its user is checked, or
    // ends the link just after it came up, as the race goes: either way the demo tells
    // that PLK closed, never that nothing listens.
    const QStringList closedAtOnce { QStringLiteral("no link to PLK: PLK accepted the connection "
                                                    "and closed it before its user could be "
                                                    "checked"),
        QStringLiteral("the link to PLK has ended"),
        QStringLiteral("PLK closed the link as soon as it was up") };
    ForeignListener::Options closing;
    closing.anotherUser = false;
    closing.closeAtOnce = true;
    QTest::newRow("accepts and closes at once")
        << closing << 3 << closedAtOnce << QStringLiteral("no PLK is listening");
    ForeignListener::Options resetting = closing;
    resetting.closeAtOnce = false;
    resetting.resetAtOnce = true;
    QTest::newRow("accepts and resets at once")
        << resetting << 3 << closedAtOnce << QStringLiteral("no PLK is listening");
    if (ForeignListener::canRunAsAnotherUser()) {
        QTest::newRow("another user's PLK")
            << ForeignListener::Options() << 4
            << QStringList { QStringLiteral("no link to PLK: the program listening there belongs "
                                            "to another user: it is not taken for PLK") }
            << QStringLiteral("no PLK is listening");
    }
}

// Every way the link fails to come up gets its own words and exit status (nothing
// listening is in usage()).
void tst_e2e::demoTellsWhyThereIsNoLink()
{
    if (DemoPath.isEmpty())
        QSKIP("host-demo is not built");
    if (!ForeignListener::available())
        QSKIP("the stand-in listener runs on Linux only");
    QFETCH(ForeignListener::Options, listener);
    QFETCH(int, status);
    QFETCH(QStringList, says);
    QFETCH(QString, neverSays);

    const ForeignListener plk(listener);
    QVERIFY(plk.port() != 0);
    // The race of an accept-and-close goes one way mostly: a few runs see both.
    for (int run = 0; run < 5; ++run) {
        QProcess demo;
        demo.setProcessChannelMode(QProcess::MergedChannels);
        demo.start(DemoPath, { QString::number(plk.port()), QStringLiteral("--wait"), QStringLiteral("1") });
        QVERIFY(finish(demo));
        const QString out = QString::fromUtf8(demo.readAllStandardOutput());
        QVERIFY2(demo.exitCode() == status, qPrintable(out));
        QVERIFY2(std::any_of(says.begin(), says.end(),
                     [&](const QString &text) { return out.contains(text); }),
            qPrintable(out));
        QVERIFY2(!out.contains(neverSays), qPrintable(out));
    }
}

// --verbose writes the library's messages to standard error on every platform: on
// Windows, Qt's own handler would send them to the debugger, and the user would see
// nothing.
void tst_e2e::verboseLogsToStandardError()
{
    if (DemoPath.isEmpty())
        QSKIP("host-demo is not built");
    QProcess peer;
    const quint16 port = startPeer(
        peer, { QStringLiteral("--once"), QStringLiteral("--answer"), QStringLiteral("10021=ok") });
    QVERIFY(port != 0);
    QProcess demo;
    // These variables can send Qt's messages elsewhere, switch categories on or off, or change the
    // text of each message. They are removed so that the result depends on --verbose and not on
    // the environment the tests run in.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "QT_FORCE_STDERR_LOGGING", "QT_LOGGING_TO_CONSOLE",
             "QT_LOGGING_RULES", "QT_MESSAGE_PATTERN" })
        environment.remove(QLatin1String(name));
    demo.setProcessEnvironment(environment);
    // The channels are left separate here, unlike in converse(), because the test is about which
    // of the two the messages go to.
    demo.start(DemoPath, { QString::number(port), QStringLiteral("--verbose") });
    const bool ended = finish(demo) && finish(peer);
    const QByteArray out = demo.readAllStandardOutput();
    const QByteArray err = demo.readAllStandardError();
    const QString both = QString::fromUtf8(out + "--- stderr:\n" + err);
    QVERIFY2(ended && demo.exitCode() == 0, qPrintable(both));
    QVERIFY2(err.contains("zor4.link: "), qPrintable(both));
    QVERIFY2(err.contains("zor4.commands: "), qPrintable(both));
    // Standard output is for the demo's own report, so no category name of the library may turn up
    // there.
    QVERIFY2(!out.contains("zor4."), qPrintable(both));
}

void tst_e2e::scenarioAcrossHosts()
{
    // One peer process and one script serve two hosts in turn. The second host is started after
    // the first has ended, on the same port, so the script carries on across the connections.
    QProcess peer;
    const quint16 port = startPeer(
        peer, { QStringLiteral("--script"), ScenarioDir + QStringLiteral("/reconnect.scenario") });
    QVERIFY(port != 0);
    for (int host = 1; host <= 2; ++host) {
        QProcess hostProcess;
        hostProcess.setProcessChannelMode(QProcess::MergedChannels);
        hostProcess.start(
            HostPath, { QString::number(port), QStringLiteral("--echo"), QStringLiteral("1") });
        QVERIFY(finish(hostProcess)); // each host ends when the peer closes its link
        QCOMPARE(hostProcess.exitCode(), 0);
    }
    QVERIFY(finish(peer));
    const QByteArray out = peer.readAllStandardOutput();
    QVERIFY2(peer.exitCode() == 0, out.constData());
    // The exact count matters: the passed script together with two connections shows that each
    // host was served once.
    QCOMPARE(out.count("host connected"), 2);
}

// A client that writes bytes by hand stands in for a faulty host: plk-peer must
// report every byte it drops, with the reason, and decode what is valid.
void tst_e2e::showsWhatTheHostSent()
{
    // With --json the listening port arrives in an event object on the first line, so the peer is
    // started here directly and the port taken from that object.
    QProcess jsonPeer;
    jsonPeer.start(PeerPath,
        { QStringLiteral("--once"), QStringLiteral("--json"), QStringLiteral("--hexdump") });
    QVERIFY(jsonPeer.waitForStarted());
    // Waits for a complete line: parsing a partly received one would give an empty object.
    QTRY_VERIFY_WITH_TIMEOUT(jsonPeer.canReadLine(), ProcessTimeoutMs);
    const QJsonObject listening = QJsonDocument::fromJson(jsonPeer.readLine()).object();
    QCOMPARE(listening.value(QStringLiteral("event")).toString(), QStringLiteral("listening"));
    // A missing port reads as 0, which the next check turns into a failure.
    const quint16 jsonPort = quint16(listening.value(QStringLiteral("port")).toInt());
    QVERIFY(jsonPort != 0);

    // Stray bytes, a bad header, a bad trailer, a packet holding the one-field line
    // AB, and the start of a packet that never ends; one write, so one read.
    const QByteArray good =
        "PACKET_START00000018" + QByteArray::fromHex("0000000400410042") + "PACKET_END";
    // A well-formed line: its fields are shown one by one, with the class name.
    const QString exitText = QStringLiteral("10015:^_^:0:^_^:9:^_^:{\"a\": 1}");
    // The trailer is appended before the size is taken, because the length in the header includes
    // it. The number is padded with zeros to the fixed width of 8 digits.
    QByteArray body;
    QDataStream stream(&body, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_15);
    stream << exitText; // the framing's own serialisation of the line
    body += "PACKET_END";
    const QByteArray exitLine =
        "PACKET_START" + QByteArray::number(body.size()).rightJustified(8, '0') + body;
    // "junk" is 4 stray bytes. The next marker has no digits behind it: 12 bytes dropped, and
    // "notdigit" is 8 stray ones. The third header claims 50 bytes but has 14 of its own, so it
    // reaches 36 bytes into the 38 of the good packet and finds no trailer there. Again 12 are
    // dropped, then 8 + 4 + 10 = 22 are stray. At the end, 12 + 6 = 18 bytes wait for a packet
    // that never comes.
    const QByteArray wire = "junk" + QByteArray("PACKET_STARTnotdigit")
        + QByteArray("PACKET_START00000050") + QByteArray::fromHex("00000016") + "PACKET_END" + good
        + exitLine + "PACKET_START000000";
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, jsonPort);
    QVERIFY(client.waitForConnected(ProcessTimeoutMs));
    client.write(wire);
    QVERIFY(client.waitForBytesWritten(ProcessTimeoutMs));
    // Closing the link makes the peer report the unfinished packet, and with --once it also ends
    // the peer.
    client.disconnectFromHost();
    QVERIFY(finish(jsonPeer));
    QCOMPARE(jsonPeer.exitCode(), 0);

    QList<QJsonObject> events;
    // The output holds one JSON object per line. The last newline leaves an empty piece after the
    // split, which is skipped. The listening event is missing here because it was read above.
    for (const QByteArray &line : jsonPeer.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            events.append(QJsonDocument::fromJson(line).object());
    QStringList summary;
    // Each event is reduced to one short text, so the comparison below covers the order as well as
    // the content. Events of other kinds are passed over. For dropped bytes, only the reason up to
    // its first colon is kept. A malformed line is also a "line" event, so that case must be
    // tested before the general one.
    for (const QJsonObject &e : events) {
        const QString kind = e.value(QStringLiteral("event")).toString();
        if (kind == QLatin1String("dropped"))
            summary << QStringLiteral("dropped %1 %2")
                           .arg(e.value(QStringLiteral("bytes")).toInt())
                           .arg(e.value(QStringLiteral("reason"))
                                    .toString()
                                    .section(QLatin1Char(':'), 0, 0));
        else if (kind == QLatin1String("line") && e.value(QStringLiteral("malformed")).toBool())
            summary << QStringLiteral("malformed %1 %2")
                           .arg(e.value(QStringLiteral("line")).toString(),
                               e.value(QStringLiteral("packet")).toString());
        else if (kind == QLatin1String("line"))
            summary << QStringLiteral("line %1 %2 %3 %4 %5 %6")
                           .arg(e.value(QStringLiteral("direction")).toString())
                           .arg(e.value(QStringLiteral("category")).toInt())
                           .arg(e.value(QStringLiteral("name")).toString())
                           .arg(e.value(QStringLiteral("flag")).toInt())
                           .arg(e.value(QStringLiteral("id")).toInt())
                           .arg(e.value(QStringLiteral("payload")).toString());
        else if (kind == QLatin1String("disconnected"))
            summary << QStringLiteral("disconnected %1")
                           .arg(e.value(QStringLiteral("incompleteBytes")).toInt());
    }
    // A bad marker costs its 12 bytes; what lies between it and the next marker is
    // stray. The bad trailer's length reaches into the good packet, yet the scan
    // still finds that packet's marker.
    const QStringList expected {
        QStringLiteral("dropped 4 stray bytes outside a packet"),
        QStringLiteral("dropped 12 bad header"),
        QStringLiteral("dropped 8 stray bytes outside a packet"),
        QStringLiteral("dropped 12 bad trailer"),
        QStringLiteral("dropped 22 stray bytes outside a packet"),
        QStringLiteral("malformed AB %1").arg(QString::fromLatin1(good.toHex())),
        QStringLiteral("line host -> plk 10015 ZORToPLKAskExitMessage 0 9 {\"a\": 1}"),
        QStringLiteral("disconnected 18"),
    };
    QCOMPARE(summary, expected);
}

void tst_e2e::oneHostAtATime()
{
    QProcess peer;
    const quint16 port = startPeer(peer, { QStringLiteral("--once") });
    QVERIFY(port != 0);
    // The second connection is opened only after the peer has reported the first. Otherwise it
    // would not be certain which of the two counts as the host.
    QTcpSocket first, second;
    first.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(first.waitForConnected(ProcessTimeoutMs));
    // Each read empties the process's buffer, so the pieces are added up in `seen`. The macro
    // evaluates its condition repeatedly, and the text may arrive split between two reads.
    QByteArray seen;
    QTRY_VERIFY_WITH_TIMEOUT(
        (seen += peer.readAllStandardOutput()).contains("host connected"), 3000);
    second.connectToHost(QHostAddress::LocalHost, port);
    // The result is ignored on purpose: the connection may come up briefly or be gone already. The
    // check below looks at the state first, because waitForDisconnected() returns false for a
    // socket that is already unconnected.
    second.waitForConnected(ProcessTimeoutMs);
    // The peer closes the second connection; the first one stays.
    QVERIFY(second.state() == QAbstractSocket::UnconnectedState
        || second.waitForDisconnected(ProcessTimeoutMs));
    QCOMPARE(first.state(), QAbstractSocket::ConnectedState);
    // The refusal of the second host must not have used up --once: the peer ends when the first
    // one leaves.
    first.disconnectFromHost();
    QVERIFY(finish(peer));
    QCOMPARE(peer.exitCode(), 0);
    seen += peer.readAllStandardOutput();
    QVERIFY2(seen.contains("refused a second host"), seen.constData());
    QVERIFY2(seen.contains("host disconnected"), seen.constData());
}

// `down` cuts the host off and refuses connections for its time, then the same port
// listens again; `reply-to` answers a line matched before the outage.
// One PLK port, several hosts at once: each connection is a conversation of its own,
// with its own ids, and each host's answers come back on its own connection only.
void tst_e2e::severalHostsOnOnePLKPort()
{
    constexpr int Hosts = 8;
    QTcpServer plk;
    QVERIFY(plk.listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<QProcess>> hosts;
    for (int i = 0; i < Hosts; ++i) {
        hosts.push_back(std::make_unique<QProcess>());
        hosts.back()->setProcessChannelMode(QProcess::MergedChannels);
        hosts.back()->start(HostPath, { QString::number(plk.serverPort()), QStringLiteral("--echo"),
                                          QStringLiteral("2") });
    }
    std::vector<std::unique_ptr<PLKEnd>> ends;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            while (QTcpSocket *socket = plk.nextPendingConnection()) {
                ends.push_back(std::make_unique<PLKEnd>());
                ends.back()->socket = socket;
            }
            return ends.size() == size_t(Hosts);
        }(),
        ProcessTimeoutMs);
    // The same id on every connection, each with a payload of its own.
    for (size_t k = 0; k < ends.size(); ++k)
        ends[k]->send(ZORPLKMessageLine::compose(2, true, 7, QStringLiteral("conversation %1").arg(k)));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const auto &end : ends)
                end->read();
            return std::all_of(ends.begin(), ends.end(), [](const auto &end) { return !end->lines.isEmpty(); });
        }(),
        ProcessTimeoutMs);
    for (size_t k = 0; k < ends.size(); ++k) {
        QCOMPARE(ends[k]->lines,
            QStringList { ZORPLKMessageLine::compose(2, true, 7, QStringLiteral("echo:conversation %1").arg(k)) });
        ends[k]->socket->disconnectFromHost();
    }
    for (const auto &host : hosts) {
        QVERIFY(finish(*host));
        const QByteArray out = host->readAllStandardOutput();
        QVERIFY2(host->exitCode() == 0 && out.contains("host saw the link end"), out.constData());
    }
}

// PLK ends only its sending side: the host handles the line that came before the end,
// answers it, and then ends the link as for a close, which PLK reads after the answer.
void tst_e2e::plkHalfCloses()
{
    QTcpServer plk;
    QVERIFY(plk.listen(QHostAddress::LocalHost, 0));
    QProcess host;
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(HostPath, { QString::number(plk.serverPort()), QStringLiteral("--echo"), QStringLiteral("2") });
    QVERIFY(host.waitForStarted(ProcessTimeoutMs));
    QVERIFY(plk.waitForNewConnection(ProcessTimeoutMs));
    PLKEnd end;
    end.socket = plk.nextPendingConnection();
    QVERIFY(end.socket);
    // Sent once the host's link is up, so that the line is no part of its peer check.
    QByteArray seen;
    QVERIFY2(waitForOutput(host, seen, "host connected"), seen.constData());
    end.send(ZORPLKMessageLine::compose(2, true, 9, QStringLiteral("last words")));
    QVERIFY(end.socket->waitForBytesWritten(ProcessTimeoutMs));
    QVERIFY(halfClose(end.socket->socketDescriptor()));
    // Wine at times posts no close event for a socket that was written to after its
    // peer closed (tst_ZORPLKChatClient shows it with a bare socket): the host then
    // never learns of the end.
    const bool closed = QTest::qWaitFor(
        [&] { return end.read(), end.socket->state() == QAbstractSocket::UnconnectedState; },
        underWine() ? 10000 : ProcessTimeoutMs);
    if (!closed && underWine()) {
        QCOMPARE(end.lines,
            QStringList { ZORPLKMessageLine::compose(2, true, 9, QStringLiteral("echo:last words")) });
        host.kill();
        host.waitForFinished();
        QSKIP("Wine: no close event once the socket was written to after its peer closed");
    }
    QVERIFY2(closed, qPrintable(end.lines.join(QLatin1Char('\n'))));
    end.read();
    QCOMPARE(end.lines, QStringList { ZORPLKMessageLine::compose(2, true, 9, QStringLiteral("echo:last words")) });
    // e2e-host exits 0 only once its link has ended. (Its last line, which says so, is
    // at times missing from a host that Wine ran, whose status is not.)
    QVERIFY(finish(host));
    seen += host.readAllStandardOutput();
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, seen.constData());
}

// `down` cuts the host off and refuses connections for its time, then the same port
// listens again; `reply-to` answers a line matched before the outage.
void tst_e2e::peerGoesDownAndComesBack()
{
    QProcess peer;
    const quint16 port = startPeer(
        peer, { QStringLiteral("--script"), ScenarioDir + QStringLiteral("/down.scenario") });
    QVERIFY(port != 0);
    // Sends one message line of category 1 with its flag off, framed as a host would do it.
    // flush() hands the bytes to the system at once, since the test function does not return to an
    // event loop after each write.
    const auto sendLine = [](QTcpSocket &socket, quint64 id, const QString &payload) {
        socket.write(ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(1, false, id, payload)));
        socket.flush();
    };

    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(first.waitForConnected(ProcessTimeoutMs));
    sendLine(first, 5, QStringLiteral("one"));
    QVERIFY(first.state() == QAbstractSocket::UnconnectedState
        || first.waitForDisconnected(ProcessTimeoutMs));
    // The clock starts when this side notices the cut, a little after the peer began its outage.
    QElapsedTimer down;
    down.start();

    // Refused while down; every attempt made before the time is up fails.
    QTcpSocket second;
    int refusals = 0;
    for (;;) {
        second.connectToHost(QHostAddress::LocalHost, port);
        if (second.waitForConnected(5000))
            break;
        // The attempt must fail because the connection is refused. A time-out would mean that
        // something still held the port without answering.
        QCOMPARE(second.error(), QAbstractSocket::ConnectionRefusedError);
        ++refusals;
        // Resets the socket so that the next round can call connectToHost() on it again.
        second.abort();
        QVERIFY2(down.elapsed() < 20000, "the peer never listened again");
        QTest::qWait(100);
    }
    const qint64 downMs = down.elapsed();
    QVERIFY(refusals >= 1);
    // The script's outage lasts 1500 ms, but the clock started late by an unknown amount. A bound
    // of 1000 ms leaves room for that and still catches a port that came back at once.
    QVERIFY2(downMs >= 1000, QByteArray::number(downMs));

    sendLine(second, 6, QStringLiteral("two"));
    // A packet may arrive in several reads. The codec collects the bytes, and takeLine() gives a
    // line only once a packet is complete.
    ZORPLKPacketCodec codec;
    std::optional<QString> reply;
    QElapsedTimer replyClock;
    replyClock.start();
    while (!reply && replyClock.elapsed() < ProcessTimeoutMs
        && second.state() == QAbstractSocket::ConnectedState) {
        second.waitForReadyRead(1000);
        codec.append(second.readAll());
        reply = codec.takeLine();
    }
    // Without a reply the peer may still be inside its script, so it is killed first; then its
    // transcript can be read and shown.
    if (!reply) {
        peer.kill();
        peer.waitForFinished();
        QFAIL(peer.readAllStandardOutput().constData());
    }
    // The reply carries id 5, that of "one" from the first connection, although it travels over
    // the second, whose own line had id 6. So it answers the labelled line and not the latest one.
    QCOMPARE(*reply, QStringLiteral("1:^_^:0:^_^:5:^_^:late answer to one"));
    QVERIFY(finish(peer));
    const QByteArray out = peer.readAllStandardOutput();
    QVERIFY2(peer.exitCode() == 0, out.constData());
    QVERIFY2(out.contains("down for 1500 ms: port"), out.constData());
    QVERIFY2(
        out.contains("listening again on 127.0.0.1:" + QByteArray::number(port)), out.constData());
}

// A host that leaves reconnecting to the client's policy (tests/e2e/reconnect-host.cpp)
// outlives three outages of PLK, the second one during a wait, which ends with the
// link; an answer bound to the first connection is not sent to the second. PLK
// is taken away by plk-peer's `down` step, or by killing plk-peer and starting a new
// one on the same port.
void tst_e2e::hostSurvivesPLKRestarts_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("down steps") << false;
    QTest::newRow("plk-peer killed and restarted") << true;
}

void tst_e2e::hostSurvivesPLKRestarts()
{
    QFETCH(bool, killed);
    QProcess peer;
    QProcess host;
    host.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray hostOut;

    if (!killed) {
        // In this row a single peer process plays the whole story, and its down steps make the
        // outages. All checks after the branch are shared with the row that kills the peer.
        const quint16 port = startPeer(peer,
            { QStringLiteral("--script"), ScenarioDir + QStringLiteral("/restarts.scenario") });
        QVERIFY(port != 0);
        host.start(ReconnectHostPath, { QString::number(port) });
    } else {
        // Each plk-peer plays one connection; `wait` keeps it there until it is killed
        // once the line named beside its script has been matched.
        const QList<QPair<QString, QByteArray>> lives {
            { QStringLiteral("expect 1 as=h payload=hello 1\nrequest 2 1 ping\n"
                             "expect 2 flag=1 id=1 payload=echo:ping\nreply-to h welcome\n"
                             "expect 3 payload=answered welcome\nrequest 6 7 later\n"
                             "wait 300\nwait 600000\n"),
                "ok: wait 300" },
            { QStringLiteral("expect 1 within=30000 payload=hello 2\nexpect-none 6 within=500\n"
                             "wait 600000\n"),
                "ok: expect-none 6 within=500" },
            { QStringLiteral("expect 3 within=30000 payload=linkended\n"
                             "expect 1 as=h payload=hello 3\nreply-to h welcome back\n"
                             "expect 3 payload=answered welcome back\nwait 600000\n"),
                "ok: expect 3 payload=answered welcome back" },
            { QStringLiteral("expect 1 as=h within=30000 payload=hello 4\nreply-to h last\n"
                             "expect 3 payload=answered last\nrequest 4 3 quit\n"
                             "expect-disconnect\n"),
                QByteArray() },
        };
        // The scripts live in a temporary directory, which must outlast the loop's peers and is
        // removed when the branch ends.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        quint16 port = 0;
        // There are four lives and thus three outages. In the first, "wait 300" leaves time for
        // request 7 to reach the host before the kill; in the second, expect-none checks that no
        // answer to it turns up on the new connection. The last life has no text to wait for,
        // since its script ends by itself.
        for (int life = 0; life < lives.size(); ++life) {
            const QString script = dir.filePath(QStringLiteral("life%1.scenario").arg(life));
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(lives[life].first.toUtf8());
            file.close();
            // The first one picks the port; the others take the same one again.
            quint16 listened = 0;
            // Taking the same port again so soon after a kill may fail at first, so the start is
            // tried up to 40 times with 250 ms between. finish() comes first because a QProcess
            // cannot be started while it still runs.
            for (int attempt = 0; attempt < 40 && listened == 0; ++attempt) {
                if (attempt > 0) {
                    finish(peer);
                    QTest::qWait(250);
                }
                listened = startPeer(peer,
                    { QStringLiteral("--port"), QString::number(port), QStringLiteral("--script"),
                        script });
            }
            // From the second life on, the port must be the one the host already knows: on any
            // other port, the host's reconnection would never find the peer.
            QVERIFY2(listened != 0 && (port == 0 || listened == port),
                qPrintable(QString::fromUtf8(peer.readAllStandardError())));
            port = listened;
            // The host is started once, in the first life. The same process has to live through
            // the later ones, which is the point of the test.
            if (life == 0)
                host.start(ReconnectHostPath, { QString::number(port) });
            // The last peer is not killed: its script asks the host to quit and expects the
            // disconnection, and its exit code is checked below.
            if (life + 1 == lives.size())
                break;
            QByteArray seen;
            // Killing before this text appears would cut the life short, and the host would miss
            // part of the exchange that later lives build on.
            QVERIFY2(waitForOutput(peer, seen, lives[life].second),
                qPrintable(QString::fromUtf8(seen + host.readAll())));
            // kill() ends the peer without any farewell, as a crash would. Waiting for its end is
            // needed before the next life reuses the same QProcess.
            peer.kill();
            QVERIFY(peer.waitForFinished(ProcessTimeoutMs));
        }
    }

    // Both at once, so that a host that does not end leaves both transcripts.
    const bool ended = PeerProcess::finishAll({ &host, &peer });
    hostOut = host.readAll();
    const QByteArray peerOut = peer.readAllStandardOutput();
    const QByteArray both = "--- plk-peer:\n" + peerOut + "--- host:\n" + hostOut;
    QVERIFY2(ended, both.constData());
    QVERIFY2(peer.exitCode() == 0, both.constData());
    QVERIFY2(host.exitCode() == 0, both.constData());
    // Three outages separate four connections. Fewer would mean that the host gave up or that an
    // outage did not happen.
    QVERIFY2(hostOut.contains("host: done after 4 connections"), both.constData());
    // No host code brought the link back: the client's reconnection did, and told of it.
    QVERIFY2(hostOut.contains("host: reconnection attempt 1 in "), both.constData());
    // The answer held back for a PLK that went away did not reach the next one.
    QVERIFY2(hostOut.contains("host: late answer 7 not sent"), both.constData());
    QVERIFY2(hostOut.contains("dropped: that connection has ended"), both.constData());
    // The wait that PLK's end cut short returned then, not after its 10 s.
    const auto cut = QRegularExpression(QStringLiteral("greeting 2 \\(id \\d+, answer id 0\\): "
                                                       "linkended after (\\d+) ms"))
                         .match(QString::fromUtf8(hostOut));
    // The match is checked before the number is used: without one, captured(1) is empty and
    // toInt() gives 0, which would pass the limit below.
    QVERIFY2(cut.hasMatch(), both.constData());
    QVERIFY2(cut.captured(1).toInt() < 5000, both.constData());
}

// The README's host examples, as they stand there, against a PLK that goes away once:
// the link comes back by itself and the host greets again.
void tst_e2e::readmeHost()
{
    QProcess peer;
    const quint16 port = startPeer(
        peer, { QStringLiteral("--script"), ScenarioDir + QStringLiteral("/readme.scenario") });
    QVERIFY(port != 0);
    QProcess host;
    const Conversation conversation =
        converse(peer, host, ReadmeHostPath, { QString::number(port) });
    // converse() has already emptied the host's output, so the host's messages are searched for in
    // the joined transcripts.
    const QByteArray hostOut = conversation.transcripts.toUtf8();
    QVERIFY2(conversation.ended, qPrintable(conversation.transcripts));
    QVERIFY2(peer.exitCode() == 0 && host.exitCode() == 0, qPrintable(conversation.transcripts));
    QVERIFY2(conversation.peerOut.contains("script passed"), qPrintable(conversation.transcripts));
    // The answers to request 1 and request 2 differ in text, so both greetings are proven, before
    // the outage and after it.
    QVERIFY2(hostOut.contains("PLK answered request 1: synced"), hostOut.constData());
    QVERIFY2(hostOut.contains("PLK answered request 2: synced again"), hostOut.constData());
    QVERIFY2(hostOut.contains("no link to PLK yet (Refused): the client tries again"),
        hostOut.constData());
    QVERIFY2(hostOut.contains("reconnecting: attempt 1 in "), hostOut.constData());
}

// Without a script, typed lines go to the host: steps, or message lines as they are.
void tst_e2e::interactive()
{
    QProcess peer;
    const quint16 port = startPeer(peer, { QStringLiteral("--once") });
    QVERIFY(port != 0);
    QProcess hostProcess;
    hostProcess.setProcessChannelMode(QProcess::MergedChannels);
    hostProcess.start(
        HostPath, { QString::number(port), QStringLiteral("--echo"), QStringLiteral("1") });
    QByteArray seen;
    // Typed steps act on a connected host, so nothing is typed until the peer has reported one.
    QTRY_VERIFY_WITH_TIMEOUT(
        (seen += peer.readAllStandardOutput()).contains("host connected"), ProcessTimeoutMs);

    peer.write("request 1 3 typed step\n");
    // This is a complete message line: category 1, flag 1, id 4 and a payload, with :^_^: between
    // the fields. It is sent as it stands.
    peer.write("1:^_^:1:^_^:4:^_^:typed line\n");
    // A bad line is reported with its number, 3, counted over everything typed. It must not end
    // the session: the expect after it still has to run.
    peer.write("bogus words\n");
    peer.write("expect 1 id=4 within=5000\n");
    // The close is typed only after this expect has passed. Otherwise the link could go down
    // before the echo of the typed line had come back.
    QTRY_VERIFY_WITH_TIMEOUT(
        (seen += peer.readAllStandardOutput()).contains("ok: expect 1 id=4"), ProcessTimeoutMs);
    // Closing the link ends the host, and through --once the peer as well.
    peer.write("close\n");
    QVERIFY(peer.waitForBytesWritten(ProcessTimeoutMs));
    const bool hostEnded = finish(hostProcess);
    const bool peerEnded = finish(peer);
    seen += peer.readAllStandardOutput();
    const QString both = transcript("plk-peer", peer, seen) + QLatin1Char('\n')
        + transcript("host", hostProcess, hostProcess.readAllStandardOutput());
    QVERIFY2(hostEnded && peerEnded && peer.exitCode() == 0 && hostProcess.exitCode() == 0,
        qPrintable(both));
    QVERIFY2(
        seen.contains("host -> plk  1  flag=1 id=3  payload: echo:typed step"), qPrintable(both));
    QVERIFY2(
        seen.contains("host -> plk  1  flag=1 id=4  payload: echo:typed line"), qPrintable(both));
    QVERIFY2(seen.contains("stdin:3: unknown step \"bogus\""), qPrintable(both));
}

void tst_e2e::badInput_data()
{
    // Status 2 stands for wrong arguments or an unusable script, found before any host is waited
    // for. Status 1 stands for a run that started and failed, as in the last row.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("port out of range")
        << QStringList { QStringLiteral("--port"), QStringLiteral("70000") } << 2
        << QStringLiteral("--port wants a number from 0 to 65535, not \"70000\"");
    // 3600001 is one past the limit of 3600000 ms, the same limit that the script's wait and down
    // steps have.
    QTest::newRow("delay out of range")
        << QStringList { QStringLiteral("--delay"), QStringLiteral("3600001") } << 2
        << QStringLiteral("--delay wants milliseconds from 0 to 3600000, not \"3600001\"");
    QTest::newRow("timeout not a number")
        << QStringList { QStringLiteral("--timeout"), QStringLiteral("-") } << 2
        << QStringLiteral("--timeout wants milliseconds from 0 to 3600000, not \"-\"");
    QTest::newRow("answer without payload separator") << QStringList { QStringLiteral("--answer"),
        QStringLiteral("10015") } << 2 << QStringLiteral("--answer wants CATEGORY=PAYLOAD");
    QTest::newRow("answer with a bad category")
        << QStringList { QStringLiteral("--answer"), QStringLiteral("ten=x") } << 2
        << QStringLiteral("category \"ten\" is not a signed 32-bit decimal number");
    QTest::newRow("delay without answer") << QStringList { QStringLiteral("--delay"),
        QStringLiteral("100") } << 2 << QStringLiteral("give --answer too");
    QTest::newRow("unknown option") << QStringList { QStringLiteral("--bogus") } << 2
                                    << QStringLiteral("Unknown option 'bogus'");
    // The option is right but the file behind it is not, so the message gives the script's name
    // and line number, 3, in front of the parser's text.
    QTest::newRow("script error with its line") << QStringList {
        QStringLiteral("--script"), ScenarioDir + QStringLiteral("/bad-syntax.scenario")
    } << 2 << QStringLiteral("bad-syntax.scenario:3: within \"soon\" must be a number");
    QTest::newRow("missing script")
        << QStringList { QStringLiteral("--script"), QStringLiteral("/nonexistent/x") } << 2
        << QStringLiteral("cannot read the script /nonexistent/x");
    // This script can be read, so the peer does start to listen. No host is ever started, and
    // after 200 ms the peer gives up.
    QTest::newRow("no host comes")
        << QStringList { QStringLiteral("--script"), ScenarioDir + QStringLiteral("/fail.scenario"),
               QStringLiteral("--timeout"), QStringLiteral("200") }
        << 1 << QStringLiteral("no host connected within 200 ms");
}

void tst_e2e::badInput()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);

    QProcess peer;
    peer.start(PeerPath, args);
    QVERIFY(finish(peer));
    // The two channels are joined because the rows do not say on which of them a message appears.
    const QString out =
        QString::fromUtf8(peer.readAllStandardOutput() + peer.readAllStandardError());
    // The text is checked before the status, so that a failure shows what the program printed.
    QVERIFY2(out.contains(message), qPrintable(out));
    QCOMPARE(peer.exitCode(), status);
}

// What the tools' usage promises: --help on stdout with status 0, the exit statuses
// named, and a host-demo that fails at once when nothing listens on its port.
void tst_e2e::usage_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args"); // %PORT: a port that nothing listens on
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("stdoutSays");
    QTest::addColumn<QString>("stderrSays");

    QTest::newRow("plk-peer --help")
        << PeerPath << QStringList { QStringLiteral("--help") } << 0
        << QStringList { QStringLiteral("Exit status: 0 passed"), QStringLiteral("--timeout"),
               QStringLiteral("(default 30000)"), QStringLiteral("--fault <FAULT>") }
        << QString();
    if (DemoPath.isEmpty())
        return;
    QTest::newRow("host-demo --help")
        << DemoPath << QStringList { QStringLiteral("--help") } << 0
        << QStringList { QStringLiteral("usage: host-demo PORT [--wait SECONDS]"),
               QStringLiteral("without blocking"), QStringLiteral("(default 5)"),
               QStringLiteral("1  PLK did not answer"), QStringLiteral("2  wrong arguments"),
               QStringLiteral("3  PLK closed the link"), QStringLiteral("4  the program on the port"),
               QStringLiteral("5  no link for another reason") }
        << QString();
    QTest::newRow("host-demo -h") << DemoPath << QStringList { QStringLiteral("-h") } << 0
                                  << QStringList { QStringLiteral("Exit status:") } << QString();
    QTest::newRow("host-demo without a port")
        << DemoPath << QStringList() << 2 << QStringList() << QStringLiteral("host-demo --help");
    QTest::newRow("host-demo --wait 0")
        << DemoPath
        << QStringList { QStringLiteral("%PORT"), QStringLiteral("--wait"), QStringLiteral("0") }
        << 2 << QStringList() << QStringLiteral("usage: host-demo PORT");
    QTest::newRow("host-demo with nothing listening")
        << DemoPath << QStringList { QStringLiteral("%PORT") } << 2
        << QStringList { QStringLiteral("no PLK is listening there") } << QString();
}

void tst_e2e::usage()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    // Bound but not listening: the port stays taken, and a connection is refused.
    QTcpSocket closedPort;
    // Port 0 lets the system choose a free one. The socket must stay alive until the program has
    // ended, or another process could take the port and listen on it.
    QVERIFY(closedPort.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // QFETCH gave this run its own copy of the list, so the placeholder can be replaced in place.
    // Rows without it are left as they are.
    args.replaceInStrings(QStringLiteral("%PORT"), QString::number(closedPort.localPort()));

    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    QVERIFY(finish(process));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // QTEST compares the value with the column of that name in the current row, so status needs no
    // QFETCH.
    QTEST(process.exitCode(), "status");
    QFETCH(QStringList, stdoutSays);
    for (const QString &text : stdoutSays)
        QVERIFY2(out.contains(text), qPrintable(text + QStringLiteral(" not in:\n") + out));
    QFETCH(QString, stderrSays);
    // An empty column means that standard error is not checked in this row; it does not demand
    // that nothing was printed there.
    if (!stderrSays.isEmpty())
        QVERIFY2(err.contains(stderrSays), qPrintable(err));
    // "At once": well below the 30 s that a connection attempt may block for.
    QVERIFY2(clock.elapsed() < 20000, QByteArray::number(clock.elapsed()));
}

// Processes, sockets and the waiting macros need Qt's event handling, so a core application is
// created, but no GUI and thus no display.
QTEST_GUILESS_MAIN(tst_e2e)
#include "tst_e2e.moc"
