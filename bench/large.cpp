// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// Large messages: a request of 10 Mi characters sent, and a line of as many received.
// Each figure beside its floor from the same run:
// - the send's time (sendMessageToPLK() from the owning thread) against converting the
//   message's text to UTF-16BE bytes alone, and the receive's time from the peer's first
//   byte to the handler against reading the same bytes through a bare QTcpSocket and
//   decoding them once;
// - the owning thread's worst lateness (a 1 ms timer) while a worker thread sends the
//   message, and while the line arrives, against one frame;
// - the peak memory of each, per byte on the wire and beyond the message itself,
//   against that of its floor, each in a process of its own.

#include "BenchCases.h"
#include "BenchChild.h"
#include "BenchInbound.h"
#include "BenchLateness.h"
#include "BenchMessage.h"
#include "BenchPeer.h"

#include "ZORPLKChatClient.h"
#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QThread>
#include <QTcpSocket>
#include <QtEndian>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr int LargeCategory = 20004;
constexpr double FrameMs = 16;
constexpr int DrainMs = 300; // after each send, for the peer to read it all

// Text of `units` UTF-16 code units, with a character outside the BMP in every 64.
QString largeText(int units)
{
    QString pattern = QStringLiteral("floor;3;elem;417;ABCDEFGHIJKLMNOPQRSTUVWXYZ;0123456789;abcdefghij");
    pattern.truncate(62);
    pattern += QString::fromUcs4(U"\U0001D11E", 1);
    QString text;
    text.reserve(units);
    while (text.size() + pattern.size() <= units)
        text += pattern;
    text += QString(units - text.size(), QLatin1Char('x'));
    return text;
}

class LargeMessage : public BenchMessage
{
public:
    LargeMessage(int units) : BenchMessage(ZOR4_ProgressResult, largeText(units)) { }
    const std::wstring &stored() const { return m_strValue; }
};

// The floor of a send: the message's stored text as UTF-16BE bytes, in a fresh array.
QByteArray toUtf16BigEndian(const std::wstring &text)
{
    qsizetype units = qsizetype(text.size());
    if (sizeof(wchar_t) == 4)
        for (const wchar_t c : text)
            units += c > 0xffff;
    QByteArray bytes(int(2 * units), Qt::Uninitialized);
    uchar *out = reinterpret_cast<uchar *>(bytes.data());
    const auto put = [&out](char16_t unit) {
        qToBigEndian<quint16>(unit, out);
        out += 2;
    };
    for (const wchar_t c : text) {
        if (sizeof(wchar_t) == 4 && char32_t(c) > 0xffff) {
            put(QChar::highSurrogate(char32_t(c)));
            put(QChar::lowSurrogate(char32_t(c)));
        } else {
            put(char16_t(c));
        }
    }
    return bytes;
}

QByteArray largePacket(int units)
{
    return ZORPLKPacketCodec::encode(
        ZORPLKMessageLine::compose(LargeCategory, true, 1, largeText(units)));
}

void runEventLoopFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class SizeKeeper : public IPLKMessageAcceptor
{
public:
    void Accept(const QString &payload, quint64) override
    {
        lastSize = payload.size();
        ++count;
        if (loop)
            loop->quit();
    }
    std::atomic<int> count { 0 };
    qint64 lastSize = 0;
    QEventLoop *loop = nullptr;
};

// Waits (in the event loop) until `received` holds, at most 30 s.
bool waitUntil(const std::function<bool()> &received)
{
    QElapsedTimer clock;
    clock.start();
    while (!received() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return received();
}

// The bytes of `packet` read through a bare socket until all are there, then decoded.
struct BareReader
{
    BenchPeer peer { BenchPeer::Mode::Drain };
    QTcpSocket socket;

    bool connect()
    {
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), peer.port());
        return socket.waitForConnected(5000);
    }
    // The decoded line's size, or -1.
    qint64 receive(const QByteArray &packet)
    {
        QByteArray bytes;
        peer.burst(packet, packet.size());
        if (!waitUntil([&] {
                bytes += socket.readAll();
                return bytes.size() >= packet.size();
            }))
            return -1;
        const QString line = ZORPLKPacketCodec::decodeBody(
            bytes.constData() + ZORPLKPacketCodec::HeaderSize,
            bytes.size() - ZORPLKPacketCodec::HeaderSize - ZORPLKPacketCodec::TrailerSize);
        return line.size();
    }
};

// The fastest of `runs` runs, each followed by `after`, untimed; -1 when one failed.
template <typename Run>
double fastestMs(int runs, Run run, const std::function<void()> &after = {})
{
    double best = -1;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (!run())
            return -1;
        const double ms = clock.nsecsElapsed() / 1e6;
        best = best < 0 ? ms : std::min(best, ms);
        if (after)
            after();
    }
    return best;
}

// The worst of the runs' lateness, against one frame, or why it is missing.
void addWorstLateness(BenchTable &table, const std::string &row, const std::string &versus,
    const std::vector<Lateness> &lateness, const char *missing)
{
    const Lateness worst = *std::max_element(lateness.begin(), lateness.end(),
        [](const Lateness &a, const Lateness &b) { return a.worstMs < b.worstMs; });
    if (!worst.complete)
        table.addMissing(row, missing);
    else
        table.addCost(row + versus, worst.worstMs, "ms", FrameMs, 1.0);
}

void addSendRows(BenchTable &table, const BenchOptions &options, const std::string &name)
{
    BenchPeer peer(BenchPeer::Mode::Drain);
    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    client.start(peer.port());
    if (!client.isConnect()) {
        table.addMissing(name, "cannot connect to the peer");
        return;
    }
    const auto message = std::make_shared<LargeMessage>(options.largeChars);
    const int runs = options.repetitions;
    const double library = fastestMs(
        runs, [&] { return client.sendMessageToPLK(message) != 0; },
        [] { runEventLoopFor(DrainMs); });
    qint64 floorBytes = 0;
    const double floor = fastestMs(runs, [&] {
        floorBytes += toUtf16BigEndian(message->stored()).size();
        return true;
    });

    // The owning thread's lateness while a worker thread sends the message.
    std::vector<Lateness> lateness;
    for (int i = 0; i < runs; ++i) {
        std::atomic<bool> sent { false };
        std::thread worker([&] {
            QThread::msleep(20); // the timer runs first
            client.sendMessageToPLK(message);
            sent = true;
        });
        lateness.push_back(recordTicks([&] { return sent.load(); }, DrainMs));
        worker.join();
    }
    client.stop();
    if (library < 0 || floorBytes == 0) {
        table.addMissing(name, "the message was not sent");
        return;
    }
    table.addCost(name + "/time/owning-thread-vs-utf16be-conversion", library, "ms", floor, 2.0);
    addWorstLateness(table, name + "/lateness", "/worker-thread-send-worst-vs-one-frame",
        lateness, "the send did not end within 60 s");
}

void addReceiveRows(BenchTable &table, const BenchOptions &options, const std::string &name)
{
    const QByteArray packet = largePacket(options.largeChars);
    const int runs = options.repetitions;
    BareReader bare;
    if (!bare.connect()) {
        table.addMissing(name, "cannot connect to the peer");
        return;
    }
    const double floor = fastestMs(
        runs, [&] { return bare.receive(packet) > 0; }, [] { runEventLoopFor(DrainMs); });

    BenchPeer peer(BenchPeer::Mode::Drain);
    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    client.start(peer.port());
    if (!client.isConnect()) {
        table.addMissing(name, "cannot connect to the peer");
        return;
    }
    const auto handler = std::make_shared<SizeKeeper>();
    client.factoryCenter().Register(EnMessageFromPLKCategory(LargeCategory),
        std::make_shared<SharedCreator<SizeKeeper>>(handler));
    const double library = fastestMs(runs, [&] {
        const int before = handler->count;
        peer.burst(packet, packet.size());
        const bool got = waitUntil([&] { return handler->count > before; });
        return got && handler->lastSize > 0;
    }, [] { runEventLoopFor(DrainMs); }); // the line's memory goes back on later turns
    std::vector<Lateness> lateness;
    for (int i = 0; i < runs; ++i) {
        const int before = handler->count;
        peer.burst(packet, packet.size());
        lateness.push_back(recordTicks([&] { return handler->count > before; }, 0));
    }
    client.factoryCenter().Unregister(EnMessageFromPLKCategory(LargeCategory));
    client.stop();
    if (library < 0 || floor < 0) {
        table.addMissing(name, "the line did not arrive");
        return;
    }
    table.addCost(name + "/time/to-handler-vs-bare-read-and-decode", library, "ms", floor, 2.0);
    addWorstLateness(table, name + "/lateness", "/worst-vs-one-frame", lateness,
        "the line did not arrive within 60 s");
}

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Lets the peak of resident memory start again from what is resident now.
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// One memory scenario; prints the peak above what was resident before it began, and
// the bytes on the wire.
int memoryScenario(const QString &scenario, int units)
{
    const bool send = scenario.startsWith(QLatin1String("large-send"));
    const bool floor = scenario.endsWith(QLatin1String("-floor"));
    BenchPeer peer(BenchPeer::Mode::Drain);
    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    std::shared_ptr<LargeMessage> message;
    QByteArray packet;
    BareReader bare;
    const auto handler = std::make_shared<SizeKeeper>();
    if (send) {
        message = std::make_shared<LargeMessage>(units);
        if (!floor)
            client.start(peer.port());
    } else {
        packet = largePacket(units);
        if (!floor) {
            client.start(peer.port());
            client.factoryCenter().Register(EnMessageFromPLKCategory(LargeCategory),
                std::make_shared<SharedCreator<SizeKeeper>>(handler));
        } else if (!bare.connect()) {
            return 3;
        }
    }
    if (!floor && !client.isConnect())
        return 3;
    // The line's head is left out of the send's bytes: a few dozen of millions.
    const qint64 wire = send ? ZORPLKPacketCodec::HeaderSize + ZORPLKPacketCodec::TrailerSize + 4
            + 2 * qint64(largeText(units).size())
                             : packet.size();
    runEventLoopFor(50);
    if (!resetPeak())
        return 5;
    const qint64 base = statusKiB("VmRSS:");
    if (send && floor) {
        if (toUtf16BigEndian(message->stored()).isEmpty())
            return 4;
    } else if (send) {
        if (!client.sendMessageToPLK(message))
            return 4;
        runEventLoopFor(DrainMs);
    } else if (floor) {
        if (bare.receive(packet) < 0)
            return 4;
    } else {
        peer.burst(packet, packet.size());
        if (!waitUntil([&] { return handler->count > 0; }))
            return 4;
        runEventLoopFor(DrainMs);
    }
    std::printf("peak_kib=%lld base_kib=%lld wire=%lld\n",
        static_cast<long long>(statusKiB("VmHWM:")), static_cast<long long>(base),
        static_cast<long long>(wire));
    client.stop();
    return 0;
}

// Bytes above the starting point per byte on the wire, of one scenario in a child.
std::optional<double> perWireByte(const QString &scenario, int units)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--memory-child"), scenario, QString::number(units) });
    const std::optional<ChildFigures> figures = childFigures(child, 120000);
    if (!figures || !figures->count("wire") || figures->at("wire") <= 0)
        return std::nullopt;
    return (figures->at("peak_kib") - figures->at("base_kib")) * 1024 / figures->at("wire");
}

void addMemoryRow(BenchTable &table, const BenchOptions &options, const std::string &name,
    const QString &scenario, const std::string &row)
{
    // The smallest of three: what a process could not help but touch.
    std::optional<double> library, floor;
    for (int i = 0; i < 3; ++i) {
        const auto l = perWireByte(scenario, options.largeChars);
        const auto f = perWireByte(scenario + QStringLiteral("-floor"), options.largeChars);
        if (!l || !f) {
            table.addMissing(name + "/peak-memory", "a measuring process failed");
            return;
        }
        library = library ? std::min(*library, *l) : *l;
        floor = floor ? std::min(*floor, *f) : *f;
    }
    table.addCost(name + "/peak-memory/" + row, *library, "B/wire-B", *floor, 2.0);
}

} // namespace

bool isLargeMessageChild(const QString &scenario)
{
    return scenario.startsWith(QLatin1String("large-"));
}

int runLargeMessageChild(const QString &scenario, qint64 units)
{
    // A fixed threshold: every large buffer is mapped when allocated and unmapped when
    // freed. glibc's default raises the threshold after the first large free, and a
    // buffer that reuses freed pages would then not show in the peak.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    return memoryScenario(scenario, int(units));
}

void addLargeMessageRows(BenchTable &table, const BenchOptions &options, bool memory)
{
    const std::string size = std::to_string(options.largeChars >> 20) + "Mi-chars";
    addReceiveRows(table, options, "large/receive-" + size);
    addSendRows(table, options, "large/send-" + size);
    if (memory) {
        addMemoryRow(table, options, "large/send-" + size, QStringLiteral("large-send"),
            "library-vs-utf16be-conversion");
        addMemoryRow(table, options, "large/receive-" + size, QStringLiteral("large-receive"),
            "library-vs-bare-read-and-decode");
    }
}
