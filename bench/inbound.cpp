// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// Inbound bursts: the peer writes N packets of 110 bytes at once and the host decodes
// every line and dispatches it to a registered creator, against reading the same bytes
// through the same kind of socket without decoding. Also the codec alone on a buffer
// in memory, against a memchr scan of that buffer.

#include "BenchCases.h"
#include "BenchInbound.h"
#include "BenchPeer.h"

#include "IPLKMessageAcceptor.h"
#include "IZORFactoryCreator.h"
#include "ZORPLKChatClient.h"
#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>
#include <string>

namespace {

// Sends the same bytes to the library's client and to a plain socket, then sets the time per
// packet of one against the other. A burst is made of repeats of one prepared chunk; the event
// loop runs until the receiver has counted everything or a watchdog sees no progress, and an
// incomplete burst is marked as an error. The codec pair needs no socket and hands its buffer size
// on as a counter, from which the throughput is worked out. Results are found by benchmark name,
// so registration and lookup must use the same names.
constexpr int InboundCategory = 20001;
// Caps the prepared chunk: the burst cases build at most 1000 packets themselves, however large
// the burst.
constexpr int ChunkPackets = 1000;

// 38 characters: a packet of 110 bytes.
QByteArray inboundPacket(quint64 id)
{
    // The last field is padded to three digits, 7 becoming 007, so it is equally wide for every
    // id.
    return ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(InboundCategory, true, id,
        QStringLiteral("floor;3;elem;%1").arg(id % 1000, 3, 10, QLatin1Char('0'))));
}

// Ids cycle from 1 to 9 (i = 8 gives 9, i = 9 gives 1 again), so they stay one digit wide and the
// packets equally long.
QByteArray packets(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += inboundPacket(quint64(1 + i % 9));
    return bytes;
}

// Runs `loop` and ends it when `progress` has not moved for 5 s.
bool runWatched(
    QEventLoop &loop, const std::function<qint64()> &progress, const std::function<bool()> &done)
{
    // No count is ever -1, so the first tick only records. If nothing arrives at all, the tick at
    // 5 s stores 0, and the one at 10 s finds it unchanged and gives up.
    qint64 last = -1;
    bool stalled = false;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        const qint64 now = progress();
        if (now == last) {
            stalled = true;
            loop.quit();
        }
        last = now;
    });
    watchdog.start(5000);
    // If everything is already there, no later quit() may come, and exec() would wait until the
    // watchdog gave up.
    if (!done())
        loop.exec();
    // done() is asked again because the end of the loop alone does not prove that everything
    // arrived.
    return !stalled && done();
}

void libraryBurst(benchmark::State &state, int count)
{
    BenchPeer peer(BenchPeer::Mode::Drain);
    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    client.start(peer.port());
    if (!client.isConnect()) {
        state.SkipWithError("cannot connect to the peer");
        return;
    }
    // One acceptor serves the whole run, so the loop below can read the count that the dispatched
    // messages raise.
    const auto acceptor = std::make_shared<CountingAcceptor>();
    client.factoryCenter().Register(EnMessageFromPLKCategory(InboundCategory),
        std::make_shared<SharedCreator<CountingAcceptor>>(acceptor));
    const QByteArray chunk = packets(qMin(count, ChunkPackets));
    // For 10000 packets the chunk holds 1000 and is sent 10 times; for 100 it holds 100 and is
    // sent once. count must be at least 1 and, above 1000, a multiple of 1000, since the division
    // drops the remainder.
    const qint64 total = qint64(count) / qMin(count, ChunkPackets) * chunk.size();

    for (auto _ : state) {
        QEventLoop loop;
        // Set before the burst starts, so its packets are counted from zero and against the right
        // loop.
        acceptor->count = 0;
        acceptor->expected = count;
        acceptor->loop = &loop;
        peer.burst(chunk, total);
        const bool ok = runWatched(
            loop, [&] { return acceptor->count; },
            [&] { return acceptor->count >= acceptor->expected; });
        // The loop is a local of this pass, so the acceptor must not keep its address beyond it.
        acceptor->loop = nullptr;
        if (!ok) {
            state.SkipWithError("the burst did not arrive whole");
            // Leaves the loop but not the function: the creator must still be unregistered and the
            // shared client stopped.
            break;
        }
    }
    client.factoryCenter().Unregister(EnMessageFromPLKCategory(InboundCategory));
    client.stop();
    state.SetItemsProcessed(state.iterations() * count);
}

void rawBurst(benchmark::State &state, int count)
{
    BenchPeer peer(BenchPeer::Mode::Drain);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), peer.port());
    if (!socket.waitForConnected(5000)) {
        state.SkipWithError("cannot connect to the peer");
        return;
    }
    const QByteArray chunk = packets(qMin(count, ChunkPackets));
    const qint64 total = qint64(count) / qMin(count, ChunkPackets) * chunk.size();
    qint64 got = 0;
    QEventLoop *current = nullptr;
    // The handler outlives the loop of each pass, so it reaches the loop through current, which is
    // null between passes. The bytes are dropped; only their number matters.
    QObject::connect(&socket, &QIODevice::readyRead, &socket, [&] {
        got += socket.readAll().size();
        if (got >= total && current)
            current->quit();
    });

    for (auto _ : state) {
        QEventLoop loop;
        got = 0;
        current = &loop;
        peer.burst(chunk, total);
        const bool ok = runWatched(
            loop, [&] { return got; }, [&] { return got >= total; });
        current = nullptr;
        if (!ok) {
            state.SkipWithError("the burst did not arrive whole");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void codecDecode(benchmark::State &state, int count)
{
    const QByteArray buffer = packets(count);
    for (auto _ : state) {
        // A fresh codec in each pass, so nothing buffered carries over. Its construction and the
        // append are part of the measured time.
        ZORPLKPacketCodec codec;
        codec.append(buffer);
        int lines = 0;
        // Ends when takeLine() returns no value. An empty line would still be a value and be
        // counted.
        while (const std::optional<QString> line = codec.takeLine()) {
            benchmark::DoNotOptimize(line->constData());
            ++lines;
        }
        if (lines != count) {
            state.SkipWithError("the codec lost packets");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * buffer.size());
    // The size of one buffer, not a sum over the iterations, so it can be divided by the time of
    // one iteration. addInboundRows() looks it up by this name.
    state.counters["bytes"] = buffer.size();
}

void memchrScan(benchmark::State &state, int count)
{
    const QByteArray buffer = packets(count);
    for (auto _ : state) {
        // A byte that no packet holds: one pass over the whole buffer.
        const void *found = std::memchr(buffer.constData(), 0x7f, size_t(buffer.size()));
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * buffer.size());
    state.counters["bytes"] = buffer.size();
}

std::string sized(const char *name, int count)
{
    return std::string(name) + "/" + std::to_string(count);
}

} // namespace

void registerInboundCases(const BenchOptions &options)
{
    for (int count : options.burstSizes) {
        // Bursts go by the wall clock: a pass can spend time waiting for the socket, which CPU
        // time would leave out.
        benchmark::RegisterBenchmark(sized("inbound/library", count).c_str(), libraryBurst, count)
            ->MinTime(options.minTime)
            ->Repetitions(options.repetitions)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(sized("inbound/raw", count).c_str(), rawBurst, count)
            ->MinTime(options.minTime)
            ->Repetitions(options.repetitions)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("codec/decode", codecDecode, options.codecPackets)
        ->MinTime(options.minTime)
        ->Repetitions(options.repetitions)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("codec/memchr", memchrScan, options.codecPackets)
        ->MinTime(options.minTime)
        ->Repetitions(options.repetitions)
        ->Unit(benchmark::kMicrosecond);
}

void addInboundRows(const BenchReporter &results, BenchTable &table, const BenchOptions &options)
{
    // Filled by position, from the first and last sizes that have results, so burstSizes must
    // ascend for the names to hold. With a single size both are equal and the ratio is 1.
    std::optional<double> smallest; // ns per packet
    std::optional<double> largest;
    for (int count : options.burstSizes) {
        const std::optional<BenchResult> library = results.result(sized("inbound/library", count));
        const std::optional<BenchResult> raw = results.result(sized("inbound/raw", count));
        if (!library || !raw) {
            table.addMissing(sized("inbound", count), "the benchmark did not run");
            continue;
        }
        // A burst of 10000 packets in 20 ms is 2000 ns per packet, which the row below shows as
        // 1e9 / 2000 = 500000 packets/s.
        const double perPacket = library->nsPerIteration / count;
        const double rawPerPacket = raw->nsPerIteration / count;
        // The targets hold for the smallest and the largest burst of a full run. They are
        // ratios to the raw read of the same run: a figure in ns would not carry over
        // from one machine to another.
        const bool targeted = count == 10000 || count == 1000000;
        table.addRate(sized("inbound/packets", count) + "/library-vs-raw-read", 1e9 / perPacket,
            "packets/s", 1e9 / rawPerPacket, targeted ? std::optional<double>(6) : std::nullopt);
        if (!smallest)
            smallest = perPacket;
        largest = perPacket;
    }
    if (smallest && largest)
        table.addCost(
            "inbound/per-packet/largest-vs-smallest-burst", *largest, "ns/packet", *smallest, 1.5);

    const std::optional<BenchResult> codec = results.result("codec/decode");
    const std::optional<BenchResult> scan = results.result("codec/memchr");
    if (!codec || !scan) {
        table.addMissing("codec", "the benchmark did not run");
        return;
    }
    // bytes per ns, times 1000: MB/s
    const auto megabytesPerSecond = [](const BenchResult &r) {
        // 1100000 bytes in 550000 ns are 2 bytes per ns, so 2000 MB/s.
        return r.counters.at("bytes") / r.nsPerIteration * 1e3;
    };
    table.addRate("codec/decode-vs-memchr", megabytesPerSecond(*codec), "MB/s",
        megabytesPerSecond(*scan), 10);
}
