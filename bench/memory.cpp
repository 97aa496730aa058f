// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// Peak resident memory, each scenario in a process of its own (the peak of a process
// cannot be reset): a burst decoded and dispatched by the library against the same
// bytes read without decoding, the receive buffer's largest size in that burst, and a
// flood of bytes without any start marker against a flood a quarter of its size.

#include "BenchCases.h"
#include "BenchChild.h"
#include "BenchInbound.h"
#include "BenchPeer.h"

#include "IPLKMessageAcceptor.h"
#include "IZORFactoryCreator.h"
#include "ZORPLKChatClient.h"
#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int MemoryCategory = 20002;
constexpr int ChunkPackets = 1000;
constexpr qint64 LinkReadChunk = 1 << 20;

// The peak of this program's own memory. getrusage's ru_maxrss is not: it keeps the
// peak of the forked copy of the parent from before exec(), so it reported the
// benchmark process's size whenever that was the larger.
qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // KiB on Linux
}

class ExitingCounter : public IPLKMessageAcceptor
{
public:
    void Accept(const QString &, quint64) override
    {
        if (++count == expected)
            QCoreApplication::exit(0);
    }
    qint64 count = 0;
    qint64 expected = 0;
};

// Runs the application's loop until a scenario ends it, or fails after 120 s.
int runLoop()
{
    QTimer::singleShot(120000, [] { QCoreApplication::exit(2); });
    return QCoreApplication::exec();
}

// The library decodes and dispatches `lines` lines after `garbage` bytes without a marker.
int libraryScenario(qint64 lines, qint64 garbage)
{
    BenchPeer peer(BenchPeer::Mode::Drain);
    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    client.start(peer.port());
    if (!client.isConnect())
        return 3;
    const auto acceptor = std::make_shared<ExitingCounter>();
    acceptor->expected = lines;
    client.factoryCenter().Register(EnMessageFromPLKCategory(MemoryCategory),
                                    std::make_shared<SharedCreator<ExitingCounter>>(acceptor));
    if (garbage > 0) {
        peer.burst(garbageChunk(), garbage, packetRun(MemoryCategory, int(lines)));
    } else {
        const int chunk = int(qMin<qint64>(lines, ChunkPackets));
        const QByteArray bytes = packetRun(MemoryCategory, chunk);
        peer.burst(bytes, lines / chunk * bytes.size());
    }
    const int rc = runLoop();
    client.factoryCenter().Unregister(EnMessageFromPLKCategory(MemoryCategory));
    client.stop();
    std::printf("peak_kib=%lld\n", static_cast<long long>(peakKiB()));
    return rc;
}

// The same burst through a bare socket: read and dropped, or fed to the codec the way
// the library's worker feeds it (reads bounded as the worker bounds them), to see how
// large its buffer grows.
int socketScenario(qint64 lines, qint64 garbage, bool decode)
{
    BenchPeer peer(BenchPeer::Mode::Drain);
    QTcpSocket socket;
    // The link's worker takes at most this much per read.
    if (decode)
        socket.setReadBufferSize(LinkReadChunk);
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), peer.port());
    if (!socket.waitForConnected(5000))
        return 3;
    const int chunk = int(qMin<qint64>(lines, ChunkPackets));
    const QByteArray bytes = garbage > 0 ? garbageChunk() : packetRun(MemoryCategory, chunk);
    const QByteArray tail = garbage > 0 ? packetRun(MemoryCategory, int(lines)) : QByteArray();
    const qint64 total = garbage > 0 ? garbage + tail.size() : lines / chunk * bytes.size();
    qint64 got = 0;
    qint64 decoded = 0;
    qint64 largestRead = 0;
    qint64 bufferMax = 0;
    ZORPLKPacketCodec codec;
    QObject::connect(&socket, &QIODevice::readyRead, &socket, [&] {
        while (socket.bytesAvailable() > 0) {
            const QByteArray read = socket.readAll();
            got += read.size();
            // readAll() grows its array as it reads: what the socket hands over
            // is the array's capacity, not only its size.
            largestRead = qMax<qint64>(largestRead, read.capacity());
            if (decode) {
                codec.append(read);
                bufferMax = qMax<qint64>(bufferMax, codec.bufferCapacity());
                while (codec.takeLine())
                    ++decoded;
                bufferMax = qMax<qint64>(bufferMax, codec.bufferCapacity());
            }
        }
        if (got >= total)
            QCoreApplication::exit(decode && decoded != lines ? 4 : 0);
    });
    peer.burst(bytes, total - tail.size(), tail);
    const int rc = runLoop();
    std::printf("peak_kib=%lld largest_read=%lld buffer_max=%lld\n",
                static_cast<long long>(peakKiB()), static_cast<long long>(largestRead),
                static_cast<long long>(bufferMax));
    return rc;
}

// Runs one scenario in a child process and reads its figures.
std::optional<std::map<std::string, double>> measureOnce(const QString &scenario, qint64 amount)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--memory-child"), scenario, QString::number(amount) });
    const std::optional<ChildFigures> figures = childFigures(child, 180000);
    if (!figures || !figures->count("peak_kib"))
        return std::nullopt;
    return figures;
}

// How far the kernel lets data pile up between two reads varies from run to run, and
// the peaks with it: each figure is the median of three processes.
std::optional<std::map<std::string, double>> measure(const QString &scenario, qint64 amount)
{
    std::vector<std::map<std::string, double>> runs;
    for (int i = 0; i < 3; ++i) {
        const auto run = measureOnce(scenario, amount);
        if (!run)
            return std::nullopt;
        runs.push_back(*run);
    }
    std::map<std::string, double> median;
    for (const auto &figure : runs.front()) {
        std::vector<double> values;
        for (const auto &run : runs)
            values.push_back(run.count(figure.first) ? run.at(figure.first) : 0);
        std::sort(values.begin(), values.end());
        median[figure.first] = values[1];
    }
    return median;
}

std::string mib(qint64 bytes)
{
    return std::to_string(bytes >> 20) + "MiB";
}

} // namespace

int runMemoryChild(const QString &scenario, qint64 amount)
{
    if (scenario == QLatin1String("burst"))
        return libraryScenario(amount, 0);
    if (scenario == QLatin1String("raw"))
        return socketScenario(amount, 0, false);
    if (scenario == QLatin1String("codec"))
        return socketScenario(amount, 0, true);
    if (scenario == QLatin1String("garbage-codec"))
        return socketScenario(1, amount, true);
    if (scenario == QLatin1String("garbage"))
        return libraryScenario(1, amount);
    return 64;
}

void addMemoryRows(BenchTable &table, const BenchOptions &options)
{
    const std::string burst = "memory/burst-" + std::to_string(options.memoryBurst);
    const auto library = measure(QStringLiteral("burst"), options.memoryBurst);
    const auto raw = measure(QStringLiteral("raw"), options.memoryBurst);
    const auto codec = measure(QStringLiteral("codec"), options.memoryBurst);
    if (library && raw)
        table.addCost(burst + "/peak-rss/library-vs-raw-read", library->at("peak_kib") / 1024,
                      "MiB", raw->at("peak_kib") / 1024);
    else
        table.addMissing(burst + "/peak-rss", "a measuring process failed");
    if (codec)
        table.addCost(burst + "/receive-buffer/largest-vs-largest-read",
                      codec->at("buffer_max") / 1024, "KiB", codec->at("largest_read") / 1024);
    else
        table.addMissing(burst + "/receive-buffer", "a measuring process failed");

    // Flat: the flood's peak does not grow with its size. The smaller flood is large
    // enough for the socket's reads to reach their full size (the kernel widens its
    // receive window during the first tens of MiB), so both peaks hold the same reads.
    const std::string garbage = "memory/garbage-" + mib(options.garbageBytes);
    const auto flood = measure(QStringLiteral("garbage"), options.garbageBytes);
    const auto small = measure(QStringLiteral("garbage"), options.garbageBaselineBytes);
    if (flood && small)
        table.addCost(garbage + "/peak-rss/vs-" + mib(options.garbageBaselineBytes),
                      flood->at("peak_kib") / 1024, "MiB", small->at("peak_kib") / 1024, 1.25);
    else
        table.addMissing(garbage + "/peak-rss", "a measuring process failed");
    if (const auto codecFlood = measure(QStringLiteral("garbage-codec"), options.garbageBytes))
        table.addCost(garbage + "/receive-buffer/largest-vs-largest-read",
                      codecFlood->at("buffer_max") / 1024, "KiB",
                      codecFlood->at("largest_read") / 1024);
    else
        table.addMissing(garbage + "/receive-buffer", "a measuring process failed");
}
