// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The Wireshark dissector against the library's own decoder: a scripted conversation
// with split packets, stray bytes, bad headers and bad trailers is written to a pcap
// file (and, where capturing is allowed, sent over real sockets and captured), then
// dissected by tshark; every line, field and drop that tshark reports must be what
// ZORPLKPacketCodec and ZORPLKMessageLine make of the same bytes.

#include "EnMessageFromZOR4Category.h"
#include "TcpPcapWriter.h"
#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"

#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <cstdio>

namespace {

constexpr int SkipReturnCode = 77;
// PLK on the lower port, as a fixed listening port usually is; the reverse case checks
// that Decode As and the port preference, not the port order, set the direction.
constexpr quint16 HostPort = 50123;
constexpr quint16 PlkPort = 4321;
constexpr quint16 HighPlkPort = 60321;
const QString Aggregator = QStringLiteral("\x1e");

struct Step
{
    bool toPlk;
    QByteArray bytes;
};

// The scripted conversation and the lines it means to deliver, by direction.
struct Scenario
{
    QVector<Step> steps;
    QMap<bool, QStringList> sentLines;

    QByteArray line(bool toPlk, int category, bool flag, quint64 id, const QString &payload)
    {
        const QString text = ZORPLKMessageLine::compose(category, flag, id, payload);
        sentLines[toPlk] << text;
        return ZORPLKPacketCodec::encode(text);
    }
    void send(bool toPlk, const QByteArray &bytes) { steps.push_back({toPlk, bytes}); }
};

QByteArray header(const QByteArray &digits)
{
    return "PACKET_START" + digits;
}

// A packet with its length field rewritten.
QByteArray withDigits(QByteArray packet, const QByteArray &digits)
{
    return packet.replace(12, 8, digits);
}

QByteArray digitsOf(int n)
{
    return QByteArray::number(n).rightJustified(8, '0');
}

Scenario conversation()
{
    const bool toPlk = true, toHost = false;
    Scenario s;
    // The host speaks first with a clean packet, so the heuristic can claim the stream.
    s.send(toPlk, s.line(toPlk, ZOR4_SelectionResult, false, 1, "1"));
    s.send(toHost, s.line(toHost, 5001, false, 1, R"({"ok":true,"items":[1,"a,b"]})"));
    const QByteArray twoInOne = s.line(toPlk, ZOR4_CalcSelectElemetsResult, false, 2, "9;");
    s.send(toPlk, twoInOne + s.line(toPlk, ZOR4_SyncFloorInfo, false, 3, "-1;F1"));

    // Stray bytes, then a packet split inside the start marker and inside the digits.
    const QByteArray split = s.line(toHost, 6001, true, 77, QString::fromUtf8("split ✓ Grüße"));
    s.send(toHost, QByteArray("garbage\0\xff", 9) + split.left(5));
    s.send(toHost, split.mid(5, 10));
    s.send(toHost, split.mid(15));

    // A packet one byte per segment.
    const QByteArray slow = s.line(toPlk, ZOR4_AskExit, false, 4, "1");
    for (char byte : slow)
        s.send(toPlk, QByteArray(1, byte));
    s.send(toPlk, s.line(toPlk, ZOR4_ZORDesignResult, false, 5, R"({"design":{"beams":[1,2]}})"));
    // The host writes a separator inside its payload as it is: PLK splits at the
    // first three, and so does the dissector.
    s.send(toPlk, s.line(toPlk, ZOR4_ProgressResult, false, 6, "a:^_^:b"));

    // A header that is no number, then a valid packet.
    s.send(toHost, header("abcdefgh") + s.line(toHost, 6002, true, 78, "after a bad header"));
    // A length that lands short of the end marker: the rest of that packet is stray.
    const QByteArray bad = ZORPLKPacketCodec::encode("6003:^_^:1:^_^:79:^_^:bad trailer");
    s.send(toHost, withDigits(bad, digitsOf(bad.size() - 22))
                    + s.line(toHost, 6004, true, 80, "after a bad trailer"));
    // A bad packet that hides a valid one: the scan resumes inside it, after waiting for
    // the whole declared length.
    const QByteArray inner = s.line(toHost, 6005, false, 81, "inside a bad packet");
    const QByteArray outer = header(digitsOf(inner.size() + 8)) + inner + "XXXXXXXX";
    s.send(toHost, outer.left(30));
    s.send(toHost, outer.mid(30));
    // Negative and tiny lengths never end with the marker.
    s.send(toHost, header("-0000010") + header("00000003") + "abc"
                    + s.line(toHost, 6006, false, 82, "after short lengths"));
    // Lengths that QByteArray::toLong still reads: blanks around, a sign, a NUL end.
    const QByteArray blank = ZORPLKPacketCodec::encode("6007:^_^:0:^_^:83:^_^:blanks");
    const int declared = blank.size() - 20;
    s.send(toHost, withDigits(blank, QByteArray::number(declared).rightJustified(8, ' ')));
    s.send(toHost, withDigits(blank, "+" + QByteArray::number(declared).rightJustified(7, '0')));
    s.send(toHost, withDigits(blank, QByteArray::number(declared).leftJustified(8, ' ')));
    s.send(toHost, withDigits(blank, QByteArray::number(declared).rightJustified(7, '0') + '\0'));

    // Lines the host's parser reads in its own way or drops.
    s.send(toHost, ZORPLKPacketCodec::encode("abc")
                    + ZORPLKPacketCodec::encode("1:^_^:0:^_^:2:^_^:a:^_^:b")
                    + ZORPLKPacketCodec::encode(" 12 :^_^:FALSE:^_^:18446744073709551615:^_^:x")
                    + ZORPLKPacketCodec::encode("x:^_^:true:^_^:-1:^_^:")
                    + ZORPLKPacketCodec::encode(
                            QString::fromUtf8("2147483648:^_^::^_^:18446744073709551617:^_^:"
                                              "tab\there\r\nnew line \\ back|slash \u00a0")));
    // Separator bytes that straddle code units are no separator.
    const QChar straddling[] = {QChar(0x4100), QChar(0x3a00), QChar(0x5e00), QChar(0x5f00),
                                QChar(0x5e00), QChar(0x3a41)};
    s.send(toHost, ZORPLKPacketCodec::encode(QString::fromUtf8("\u200a7\u3000:^_^:0:^_^:+5:^_^:")
                                             + QString(QChar(0xd800)) + QString::fromUtf8("😀")
                                             + QString(straddling, 6)));
    // Bodies without a complete string deliver an empty line; bytes after one are ignored.
    s.send(toHost, header("00000010") + "PACKET_END" + ZORPLKPacketCodec::encode(QString())
                    + header("00000016") + QByteArray("\0\0\0\x08\0A", 6) + "PACKET_END"
                    + header("00000017") + QByteArray("\0\0\0\x03\0A\0", 7) + "PACKET_END"
                    + header("00000018") + QByteArray("\0\0\0\x02\0A\0B", 8) + "PACKET_END");

    const QByteArray file = s.line(toPlk, 424242, true, 7, "a file message");
    s.send(toPlk, file + s.line(toPlk, ZOR4_PBTCalcResult, true, 8, "0;a;b;c"));
    s.send(toPlk, s.line(toPlk, ZOR4_AskExit, false, 9, "1"));
    s.send(toHost, s.line(toHost, 6008, false, 9, "bye"));
    return s;
}

// What tshark prints for a string field: the text stops at a NUL, an unpaired surrogate
// shows as U+FFFD, and five control characters are escaped.
QString shown(const QString &text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() == 0)
            break;
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c.isSurrogate()) {
            out += QChar(0xfffd);
        } else if (c == '\b') {
            out += "\\b";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\f') {
            out += "\\f";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

QString packetEvent(const QString &line, int fields, const QString &fieldsText)
{
    return QStringLiteral("packet [%1] fields=%2%3").arg(line).arg(fields).arg(fieldsText);
}

QString fieldsEvent(const QString &category, const QString &flag, const QString &id,
                    const QString &payload)
{
    return QStringLiteral(" category=%1 flag=%2 id=%3 payload=[%4]")
            .arg(category, flag, id, payload);
}

// Consecutive stray drops are one run of discarded bytes, however they were chunked.
void appendEvent(QStringList &events, const QString &event)
{
    static const QString stray = QStringLiteral("stray ");
    if (event.startsWith(stray) && !events.isEmpty() && events.last().startsWith(stray)) {
        const int bytes = events.last().mid(stray.size()).toInt() + event.mid(stray.size()).toInt();
        events.last() = stray + QString::number(bytes);
    } else {
        events << event;
    }
}

// The library's reading of each direction: every delivered line and every drop.
QMap<bool, QStringList> decodedByLibrary(const QVector<Step> &steps)
{
    QMap<bool, QStringList> events;
    QMap<bool, std::shared_ptr<ZORPLKPacketCodec>> codecs;
    for (bool toPlk : {true, false}) {
        auto codec = std::make_shared<ZORPLKPacketCodec>();
        QStringList *list = &events[toPlk];
        codec->setDropHandler([list](int bytes, ZORPLKPacketCodec::Drop reason) {
            const char *kind = reason == ZORPLKPacketCodec::Drop::StrayBytes ? "stray"
                    : reason == ZORPLKPacketCodec::Drop::BadHeader           ? "bad_header"
                                                                             : "bad_trailer";
            appendEvent(*list, QStringLiteral("%1 %2").arg(kind).arg(bytes));
        });
        codecs[toPlk] = codec;
    }
    for (const Step &step : steps) {
        ZORPLKPacketCodec &codec = *codecs[step.toPlk];
        codec.append(step.bytes);
        while (const auto line = codec.takeLine()) {
            // Each side's reading: PLK splits a host line at its first three
            // separators, the host wants exactly four fields.
            int fields = line->split(ZORPLKMessageLine::separator()).size();
            if (step.toPlk)
                fields = qMin(fields, 4);
            const auto parsed = step.toPlk ? ZORPLKMessageLine::parseFromHost(*line)
                                           : ZORPLKMessageLine::parse(*line);
            QString text;
            if (parsed)
                text = fieldsEvent(QString::number(parsed->category), parsed->flag ? "1" : "0",
                                   QString::number(parsed->id), shown(parsed->payload));
            appendEvent(events[step.toPlk], packetEvent(shown(*line), fields, text));
        }
    }
    return events;
}

struct TsharkResult
{
    QMap<bool, QStringList> events;
    QMap<int, QString> classes; // outbound category -> class the dissector named
    QString error;
};

const QStringList FieldNames = {"frame.number", "tcp.srcport", "zor4.event",    "zor4.dropped",
                                "zor4.line",    "zor4.fields", "zor4.category", "zor4.class",
                                "zor4.flag",    "zor4.id",     "zor4.payload"};

QString dissectorPath()
{
    return QStringLiteral(ZOR4_DISSECTOR_PATH);
}

// Runs tshark with the dissector, a configuration folder and a home of its own, so that
// neither the user's preferences nor a copy of the dissector in the personal plugins
// folder (under $HOME/.local/lib/wireshark) take part.
QString runTshark(const QStringList &args, const QString &configDir, QString *error)
{
    QProcess tshark;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WIRESHARK_CONFIG_DIR", configDir);
    env.insert("HOME", configDir);
    tshark.setProcessEnvironment(env);
    tshark.start("tshark", QStringList{"-n", "-X", "lua_script:" + dissectorPath()} + args);
    if (!tshark.waitForFinished(120000)) {
        tshark.kill();
        tshark.waitForFinished();
        *error = "tshark did not finish";
        return {};
    }
    const QString err = QString::fromUtf8(tshark.readAllStandardError());
    if (tshark.exitCode() != 0 || err.contains("Lua", Qt::CaseInsensitive))
        *error = QStringLiteral("tshark exit %1: %2").arg(tshark.exitCode()).arg(err);
    return QString::fromUtf8(tshark.readAllStandardOutput());
}

// Splits an aggregated field into exactly `count` values (an empty text is one empty
// value when one is expected, none otherwise).
bool values(const QString &field, int count, QStringList *out)
{
    *out = count == 0 ? QStringList() : field.split(Aggregator);
    return field.isEmpty() ? count <= 1 : out->size() == count;
}

TsharkResult dissectedByTshark(const QString &pcap, quint16 plkPort, const QStringList &extra,
                               const QString &configDir)
{
    TsharkResult result;
    QStringList args{"-r", pcap, "-T", "fields", "-E", "occurrence=a", "-E", "quote=n",
                     "-E", "aggregator=" + Aggregator};
    for (const QString &name : FieldNames)
        args << "-e" << name;
    const QString out = runTshark(args + extra, configDir, &result.error);
    if (!result.error.isEmpty())
        return result;
    for (const QString &row : out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList cols = row.split('\t');
        if (cols.size() != FieldNames.size()) {
            result.error = "unexpected row: " + row;
            return result;
        }
        if (cols[2].isEmpty())
            continue; // not ours: handshake and acknowledgements
        const bool toPlk = cols[1].toUInt() != plkPort;
        const QStringList kinds = cols[2].split(Aggregator);
        const int packets = kinds.count("packet");
        QStringList dropped, lines, fieldCounts, categories, classes, flags, ids, payloads;
        bool ok = values(cols[3], kinds.size() - packets, &dropped)
                && values(cols[4], packets, &lines) && values(cols[5], packets, &fieldCounts);
        const int parsed = fieldCounts.count("4");
        ok = ok && values(cols[6], parsed, &categories) && values(cols[8], parsed, &flags)
                && values(cols[9], parsed, &ids) && values(cols[10], parsed, &payloads)
                && values(cols[7], toPlk ? parsed : 0, &classes);
        if (!ok) {
            result.error = "fields do not line up: " + row;
            return result;
        }
        int drop = 0, packet = 0, withFields = 0;
        for (const QString &kind : kinds) {
            if (kind != "packet") {
                appendEvent(result.events[toPlk], kind + " " + dropped[drop++]);
                continue;
            }
            QString text;
            if (fieldCounts[packet] == "4") {
                const int i = withFields++;
                text = fieldsEvent(categories[i], flags[i], ids[i], payloads[i]);
                if (toPlk)
                    result.classes[categories[i].toInt()] = classes[i];
            }
            appendEvent(result.events[toPlk],
                        packetEvent(lines[packet], fieldCounts[packet].toInt(), text));
            ++packet;
        }
    }
    return result;
}

// The class name that every outbound category of the scenario must show.
const QMap<int, QString> &expectedClasses()
{
    static const QMap<int, QString> classes {
        { ZOR4_SelectionResult, "ZORToPLKSelectionResultMessage" },
        { ZOR4_CalcSelectElemetsResult, "ZORToPLKCalcSelectElemetsResultMessage" },
        { ZOR4_SyncFloorInfo, "ZORToPLKSyncFloorInfoMessage" },
        { ZOR4_AskExit, "ZORToPLKAskExitMessage" },
        { ZOR4_ZORDesignResult, "ZORToPLKZORDesignResultMessage" },
        { ZOR4_PBTCalcResult, "ZORToPLKPBTCalcResultMessage" },
        { ZOR4_ProgressResult, "ZORToPLKProgressResultMessage" },
        { 424242, "ZORToPLKFileMessage" }, // no fixed number: a file message's category
    };
    return classes;
}

// tcpdump recording one port of the loopback interface into a pcap file.
class LoopbackCapture
{
public:
    explicit LoopbackCapture(const QString &file) : m_file(file) { }
    ~LoopbackCapture()
    {
        if (m_dump.state() != QProcess::NotRunning) {
            m_dump.kill();
            m_dump.waitForFinished();
        }
    }

    bool start(quint16 port, QString *why)
    {
        const QString tcpdump = QStandardPaths::findExecutable("tcpdump");
        if (tcpdump.isEmpty()) {
            *why = "tcpdump is not installed";
            return false;
        }
        m_dump.setProcessChannelMode(QProcess::MergedChannels);
        // The kernel ring holds buffer / snapshot length packets: with the default 256 KiB
        // snapshot only a handful, and a burst of small segments overflows it. Immediate
        // mode hands each packet over at once; -U writes it to the file at once.
        m_dump.start(tcpdump, {"-i", "lo", "-s", "4096", "-B", "8192", "--immediate-mode", "-U",
                               "-n", "-Z", "root", "-w", m_file,
                               QStringLiteral("tcp port %1").arg(port)});
        while (!m_said.contains("listening on") && m_dump.waitForReadyRead(10000))
            m_said += m_dump.readAll();
        if (m_said.contains("listening on"))
            return true;
        m_dump.kill();
        m_dump.waitForFinished();
        *why = "tcpdump cannot capture here: " + QString::fromLocal8Bit(m_said);
        return false;
    }

    // tcpdump can fall behind on a busy machine: waits until the file holds at least
    // `segments` frames carrying `bytes` and has stopped growing, then stops it.
    void stop(int segments, qint64 bytes)
    {
        const qint64 least = 24 + segments * (16 + 54) + bytes; // record, Ethernet, IP, TCP
        qint64 size = -1;
        for (int quiet = 0, waited = 0; (quiet < 3 || size < least) && waited < 100; ++waited) {
            QTest::qWait(100);
            const qint64 now = QFileInfo(m_file).size();
            quiet = now == size ? quiet + 1 : 0;
            size = now;
        }
        m_dump.terminate();
        if (!m_dump.waitForFinished(10000)) {
            m_dump.kill();
            m_dump.waitForFinished();
        }
        m_said += m_dump.readAll();
    }

    QString file() const { return m_file; }
    QString report() const { return QString::fromLocal8Bit(m_said).simplified(); }

private:
    QString m_file;
    QProcess m_dump;
    QByteArray m_said;
};

} // namespace

class tst_WiresharkDissector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void matchesLibrary_data();
    void matchesLibrary();
    void displayFilter_data();
    void displayFilter();
    void treeHasNoLuaError();
    void liveCapture();
    void plkPeerCapture();

private:
    void compareWithLibrary(const QString &pcap, quint16 plkPort, const QStringList &extra,
                            const Scenario &scenario);
    bool sendLive(LoopbackCapture &capture, quint16 *port, QString *why);
    bool runPlkPeer(LoopbackCapture &capture, quint16 *port, Scenario *seen, QString *why);
    bool complete(const QString &pcap, const QString &report, int attempt);

    QTemporaryDir m_dir;
    Scenario m_scenario;
    QString m_pcap;
    QString m_highPlkPcap; // the same conversation with PLK on the higher port
};

void tst_WiresharkDissector::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // ZOR4_KEEP_CAPTURES=1 keeps the pcap files for a look in Wireshark.
    if (qEnvironmentVariableIsSet("ZOR4_KEEP_CAPTURES")) {
        m_dir.setAutoRemove(false);
        qInfo("captures kept in %s", qPrintable(m_dir.path()));
    }
    QVERIFY2(QFile::exists(dissectorPath()), qPrintable(dissectorPath()));
    QDir(m_dir.path()).mkdir("config");
    m_scenario = conversation();
    m_pcap = m_dir.filePath("scripted.pcap");
    m_highPlkPcap = m_dir.filePath("scripted-high-plk-port.pcap");
    for (const auto &[file, plkPort] : {std::pair(m_pcap, PlkPort), std::pair(m_highPlkPcap, HighPlkPort)}) {
        TcpPcapWriter writer(HostPort, plkPort);
        QVERIFY(writer.open(file));
        for (const Step &step : qAsConst(m_scenario.steps))
            writer.send(step.toPlk, step.bytes);
        QVERIFY(writer.finish());
    }
}

void tst_WiresharkDissector::compareWithLibrary(const QString &pcap, quint16 plkPort,
                                                const QStringList &extra,
                                                const Scenario &scenario)
{
    const QMap<bool, QStringList> expected = decodedByLibrary(scenario.steps);
    const TsharkResult got =
            dissectedByTshark(pcap, plkPort, extra, m_dir.filePath("config"));
    QVERIFY2(got.error.isEmpty(), qPrintable(got.error));
    for (bool toPlk : {true, false}) {
        // The scenario's own lines reach the library in the order they were sent...
        QStringList delivered;
        for (const QString &event : expected[toPlk])
            if (event.startsWith("packet ["))
                delivered << event.mid(8, event.indexOf("] fields=") - 8);
        QStringList sent;
        for (const QString &line : scenario.sentLines[toPlk])
            sent << shown(line);
        int at = 0;
        for (const QString &line : delivered)
            if (at < sent.size() && line == sent[at])
                ++at;
        QVERIFY2(at == sent.size(), qPrintable("not delivered: " + sent.value(at)));
        // ...and tshark reports exactly what the library makes of the bytes.
        QCOMPARE(got.events[toPlk], expected[toPlk]);
    }
    // Every category the host sent is shown with its class.
    for (const QString &line : scenario.sentLines[true]) {
        const int category = ZORPLKMessageLine::parseFromHost(line)->category;
        QVERIFY2(expectedClasses().contains(category), qPrintable(line));
        QCOMPARE(got.classes.value(category), expectedClasses().value(category));
    }
    for (auto it = got.classes.cbegin(); it != got.classes.cend(); ++it)
        QCOMPARE(it.value(), expectedClasses().value(it.key(), "?"));
}

void tst_WiresharkDissector::matchesLibrary_data()
{
    QTest::addColumn<bool>("highPlkPort");
    QTest::addColumn<QStringList>("options");
    for (bool high : {false, true}) {
        const quint16 port = high ? HighPlkPort : PlkPort;
        const char *suffix = high ? ", PLK on the higher port" : "";
        if (!high)
            QTest::newRow("heuristic") << high << QStringList();
        QTest::addRow("decode as%s", suffix)
                << high << QStringList{"-d", QStringLiteral("tcp.port==%1,zor4").arg(port)};
        QTest::addRow("port preference%s", suffix)
                << high << QStringList{"-o", QStringLiteral("zor4.port:%1").arg(port)};
    }
}

void tst_WiresharkDissector::matchesLibrary()
{
    QFETCH(bool, highPlkPort);
    QFETCH(QStringList, options);
    compareWithLibrary(highPlkPort ? m_highPlkPcap : m_pcap, highPlkPort ? HighPlkPort : PlkPort,
                       options, m_scenario);
}

void tst_WiresharkDissector::displayFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("frames");
    QTest::newRow("category") << "zor4.category == 10013" << 1;
    QTest::newRow("class") << R"(zor4.class == "ZORToPLKAskExitMessage")" << 2;
    QTest::newRow("flag from PLK") << "zor4.flag == 1 && zor4.direction == \"PLK to host\"" << 4;
    QTest::newRow("id") << "zor4.id == 18446744073709551615" << 1;
    QTest::newRow("payload") << R"(zor4.payload contains "bad trailer")" << 1;
    QTest::newRow("json payload") << "json && zor4" << 2;
    QTest::newRow("bad header") << "zor4.bad_header" << 1;
    QTest::newRow("bad trailer") << "zor4.bad_trailer" << 3;
    QTest::newRow("stray bytes") << "zor4.stray_bytes" << 5;
    QTest::newRow("not four fields") << "zor4.bad_line" << 2;
    QTest::newRow("host payload holding the separator") << R"(zor4.payload == "a:^_^:b")" << 1;
    QTest::newRow("empty body") << "zor4.bad_body" << 1;
    QTest::newRow("bytes after the string") << "zor4.extra_body" << 1;
}

void tst_WiresharkDissector::displayFilter()
{
    QFETCH(QString, filter);
    QFETCH(int, frames);
    QString error;
    const QString out = runTshark({"-r", m_pcap, "-Y", filter, "-T", "fields", "-e", "frame.number"},
                                  m_dir.filePath("config"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(out.split('\n', Qt::SkipEmptyParts).size(), frames);
}

void tst_WiresharkDissector::treeHasNoLuaError()
{
    QString error;
    const QString out = runTshark({"-r", m_pcap, "-V"}, m_dir.filePath("config"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(out.contains("ZOR4Socket link"));
    QVERIFY2(!out.contains("Lua Error"), qPrintable(out.mid(out.indexOf("Lua Error"), 400)));
}

// Sends the conversation over real sockets, one step read before the next is sent, so
// that steps stay apart on the wire.
bool tst_WiresharkDissector::sendLive(LoopbackCapture &capture, quint16 *port, QString *why)
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost)) {
        *why = server.errorString();
        return false;
    }
    *port = server.serverPort();
    if (!capture.start(*port, why))
        return false;
    QTcpSocket host;
    host.connectToHost(QHostAddress::LocalHost, *port);
    bool sent = host.waitForConnected(10000) && server.waitForNewConnection(10000);
    QTcpSocket *plk = sent ? server.nextPendingConnection() : nullptr;
    sent = plk != nullptr;
    if (sent) {
        host.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        plk->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
    qint64 bytes = 0;
    for (const Step &step : qAsConst(m_scenario.steps)) {
        if (!sent)
            break;
        QTcpSocket *from = step.toPlk ? &host : plk;
        QTcpSocket *to = step.toPlk ? plk : &host;
        from->write(step.bytes);
        sent = from->waitForBytesWritten(10000);
        qint64 received = 0;
        while (sent && received < step.bytes.size()) {
            if (to->bytesAvailable() == 0 && !to->waitForReadyRead(10000))
                sent = false;
            received += to->readAll().size();
        }
        bytes += step.bytes.size();
    }
    host.disconnectFromHost();
    if (host.state() != QAbstractSocket::UnconnectedState)
        host.waitForDisconnected(5000);
    if (plk)
        plk->close();
    capture.stop(m_scenario.steps.size(), bytes);
    if (!sent)
        *why = "the conversation over 127.0.0.1 broke off: " + host.errorString();
    return sent;
}

// True when the capture holds both closing segments and misses none in between: a
// capture that drops packets is the capture's fault, not the dissector's.
bool tst_WiresharkDissector::complete(const QString &pcap, const QString &report, int attempt)
{
    QString why;
    const QString lost = runTshark(
            {"-r", pcap, "-Y", "tcp.analysis.lost_segment || tcp.analysis.ack_lost_segment",
             "-T", "fields", "-e", "frame.number"},
            m_dir.filePath("config"), &why);
    const QString fins = runTshark(
            {"-r", pcap, "-Y", "tcp.flags.fin == 1", "-T", "fields", "-e", "frame.number"},
            m_dir.filePath("config"), &why);
    if (why.isEmpty() && lost.trimmed().isEmpty() && fins.split('\n', Qt::SkipEmptyParts).size() >= 2)
        return true;
    qWarning("capture %d is incomplete (%s lost in frames: %s; tcpdump: %s); capturing again",
             attempt, qPrintable(why), qPrintable(lost.simplified()), qPrintable(report));
    return false;
}

// The same conversation over real sockets, captured on the loopback interface, where
// the kernel rather than the test decides how the bytes are cut into segments.
void tst_WiresharkDissector::liveCapture()
{
    if (geteuid() != 0)
        QSKIP("capturing on the loopback interface needs root");
    for (const Step &step : qAsConst(m_scenario.steps))
        QVERIFY2(step.bytes.size() < 4000, "a step outgrows the capture's snapshot length");
    for (int attempt = 1; attempt <= 3; ++attempt) {
        LoopbackCapture capture(m_dir.filePath(QStringLiteral("live%1.pcap").arg(attempt)));
        quint16 port = 0;
        QString why;
        if (!sendLive(capture, &port, &why)) {
            if (why.startsWith("the conversation"))
                QFAIL(qPrintable(why));
            QSKIP(qPrintable(why));
        }
        if (!complete(capture.file(), capture.report(), attempt))
            continue;
        compareWithLibrary(capture.file(), port,
                           {"-d", QStringLiteral("tcp.port==%1,zor4").arg(port)}, m_scenario);
        return;
    }
    QSKIP("the loopback capture lost segments three times; the scripted pcap still covers the "
          "dissector");
}

// plk-peer plays a scenario of framing faults as raw bytes against a host socket of the
// test; what the host received, fed to the library's decoder, is what tshark must show.
bool tst_WiresharkDissector::runPlkPeer(LoopbackCapture &capture, quint16 *port, Scenario *seen,
                                        QString *why)
{
    QProcess peer;
    peer.setProcessChannelMode(QProcess::MergedChannels);
    peer.start(QStringLiteral(ZOR4_PLK_PEER_PATH),
               {"--port", "0", "--timeout", "20000", "--script",
                QStringLiteral(ZOR4_TEST_SOURCE_DIR "/faults.scenario")});
    QByteArray said;
    const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+)");
    QRegularExpressionMatch match;
    while (!(match = listening.match(QString::fromUtf8(said))).hasMatch()
           && peer.waitForReadyRead(10000))
        said += peer.readAll();
    if (!match.hasMatch()) {
        peer.kill();
        peer.waitForFinished();
        *why = "the conversation did not start: plk-peer said " + QString::fromUtf8(said);
        return false;
    }
    *port = quint16(match.captured(1).toUInt());
    if (!capture.start(*port, why)) {
        peer.kill();
        peer.waitForFinished();
        return false;
    }

    const bool toPlk = true, toHost = false;
    QTcpSocket host;
    host.connectToHost(QHostAddress::LocalHost, *port);
    bool ok = host.waitForConnected(10000);
    const QByteArray hello = seen->line(toPlk, ZOR4_SelectionResult, false, 1, "1");
    host.write(hello);
    seen->send(toPlk, hello);
    ok = ok && host.waitForBytesWritten(10000);
    qint64 bytes = hello.size();
    int segments = 1;
    // plk-peer closes the connection when its scenario is done.
    while (ok && host.state() == QAbstractSocket::ConnectedState) {
        if (host.bytesAvailable() == 0 && !host.waitForReadyRead(20000))
            break;
        const QByteArray chunk = host.readAll();
        if (!chunk.isEmpty()) {
            seen->send(toHost, chunk);
            bytes += chunk.size();
            ++segments;
        }
    }
    const QByteArray rest = host.readAll();
    if (!rest.isEmpty())
        seen->send(toHost, rest);
    ok = ok && peer.waitForFinished(20000);
    said += peer.readAll();
    capture.stop(segments, bytes);
    if (!ok || peer.exitCode() != 0) {
        *why = "the conversation broke off: plk-peer said " + QString::fromUtf8(said);
        return false;
    }
    // The clean lines among the faults, in the scenario's order.
    seen->sentLines[toHost] = QStringList{
            R"(6001:^_^:1:^_^:1:^_^:{"hello":[1,"a,b"]})",
            "6002:^_^:1:^_^:2:^_^:one byte per write",
            "6003:^_^:0:^_^:0:^_^:seven bytes per write",
            "6004:^_^:1:^_^:3:^_^:after stray bytes",
            "6005:^_^:1:^_^:4:^_^:after a bad header",
            "6006:^_^:1:^_^:5:^_^:after a bad trailer",
            "6008:^_^:0:^_^:7:^_^:two",
            "6009:^_^:0:^_^:8:^_^:in one write",
            "6010:^_^:0:^_^:0:^_^:bye",
    };
    return true;
}

void tst_WiresharkDissector::plkPeerCapture()
{
#ifndef ZOR4_PLK_PEER_PATH
    QSKIP("plk-peer is not built in this tree");
#else
    if (geteuid() != 0)
        QSKIP("capturing on the loopback interface needs root");
    for (int attempt = 1; attempt <= 3; ++attempt) {
        LoopbackCapture capture(m_dir.filePath(QStringLiteral("plk-peer%1.pcap").arg(attempt)));
        quint16 port = 0;
        Scenario seen;
        QString why;
        if (!runPlkPeer(capture, &port, &seen, &why)) {
            if (why.startsWith("the conversation"))
                QFAIL(qPrintable(why));
            QSKIP(qPrintable(why));
        }
        if (!complete(capture.file(), capture.report(), attempt))
            continue;
        // The port preference decodes the port and tells the directions apart.
        compareWithLibrary(capture.file(), port,
                           {"-o", QStringLiteral("zor4.port:%1").arg(port)}, seen);
        return;
    }
    QSKIP("the loopback capture lost segments three times");
#endif
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable("tshark").isEmpty()) {
        std::fprintf(stderr, "SKIP: tshark is not installed, so the dissector cannot be run "
                             "(apt-get install tshark; scripts/test installs it)\n");
        return SkipReturnCode;
    }
    tst_WiresharkDissector test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_WiresharkDissector.moc"
