// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// How late the host's own event loop runs while PLK floods the link. The host's thread
// runs a 1 ms repeating timer and records, for every tick, how much later than 1 ms
// after the previous one it fired: idle, then while the peer sends 1 000 000 packets as
// fast as it can, 256 MiB without a start marker, and one packet that declares
// 99 999 999 bytes and trickles in at about 64 MB/s, then its end and the delivery of
// its line of 49 999 970 characters. A tick more than 16 ms late is a frame the user
// sees dropped.

#include "BenchCases.h"
#include "BenchLateness.h"
#include "BenchInbound.h"
#include "BenchPeer.h"
#include "BenchTrace.h"
#include "../tests/TestPorts.h"

#include "IPLKMessageAcceptor.h"
#include "IZORFactoryCreator.h"
#include "ZORPLKChatClient.h"
#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <memory>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

constexpr qint64 SettleMs = 100;

// Runs the event loop with the 1 ms timer until `done` has held for SettleMs (and at
// least `minMs` have passed), or 60 s.
Lateness recordTicks(const std::function<bool()> &done, int minMs)
{
    std::vector<double> late;
    late.reserve(1 << 16);
    QElapsedTimer clock;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    qint64 previous = 0; // the first tick is due 1 ms after the start
    qint64 doneAt = -1;
    bool complete = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        late.push_back(std::max(0.0, (now - previous) / 1e6 - 1.0));
        BenchApplication::tick(late.back(), previous, now, clock);
        previous = now;
        // Ticks go on being recorded for a while after the load is done: what the
        // library leaves for later turns (large buffers given back) counts too.
        if (doneAt < 0 && clock.elapsed() >= minMs && done())
            doneAt = clock.elapsed();
        if (doneAt >= 0 && clock.elapsed() - doneAt >= SettleMs) {
            complete = true;
            loop.quit();
        } else if (clock.elapsed() > 60000) {
            loop.quit();
        }
    });
    clock.start();
    tick.start(1);
    loop.exec();
    Lateness result;
    result.complete = complete;
    if (late.empty())
        return result;
    std::sort(late.begin(), late.end());
    result.p99Ms = late[std::min(late.size() - 1, size_t(late.size() * 0.99))];
    result.worstMs = late.back();
    return result;
}

namespace {

constexpr int FloodCategory = 20003;
constexpr double FrameMs = 16;

class SizeKeepingCounter : public IPLKMessageAcceptor
{
public:
    void Accept(const QString &payload, quint64) override
    {
        ++count;
        lastSize = payload.size();
    }
    qint64 count = 0;
    qint64 lastSize = 0;
};

// The case's figures, the median of each over the repetitions.
Lateness median(std::vector<Lateness> runs)
{
    Lateness m;
    m.complete =
        std::all_of(runs.begin(), runs.end(), [](const Lateness &l) { return l.complete; });
    std::sort(runs.begin(), runs.end(),
        [](const Lateness &a, const Lateness &b) { return a.p99Ms < b.p99Ms; });
    m.p99Ms = runs[runs.size() / 2].p99Ms;
    std::sort(runs.begin(), runs.end(),
        [](const Lateness &a, const Lateness &b) { return a.worstMs < b.worstMs; });
    m.worstMs = runs[runs.size() / 2].worstMs;
    return m;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The time from the call to a connected link, in us, of each way to connect.
void addConnectTimeRows(BenchTable &table, const BenchOptions &options)
{
    BenchPeer peer(BenchPeer::Mode::Drain);
    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    QEventLoop loop;
    const QMetaObject::Connection up =
        QObject::connect(&client, &ZORPLKChatClient::connectChanged, &loop, [&](bool connected) {
            if (connected)
                loop.quit();
        });
    std::vector<double> blocking;
    std::vector<double> nonBlocking;
    QElapsedTimer clock;
    const int turns = options.quick ? 20 : 500;
    for (int turn = 0; turn < turns && blocking.size() + nonBlocking.size() == size_t(2 * turn);
         ++turn) {
        // The two ways take turns, the first of them alternating.
        for (int way = 0; way < 2; ++way) {
            const bool wait = (way + turn) % 2 == 0;
            clock.start();
            if (wait) {
                client.start(peer.port());
            } else {
                client.connectToPLK(peer.port());
                if (!client.isConnect()) {
                    QTimer limit;
                    limit.setSingleShot(true);
                    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
                    limit.start(5000);
                    loop.exec();
                }
            }
            const double us = clock.nsecsElapsed() / 1e3;
            if (!client.isConnect()) {
                qWarning("connect turn %d (%s) failed", turn, wait ? "blocking" : "non-blocking");
                break;
            }
            (wait ? blocking : nonBlocking).push_back(us);
            client.stop();
            QCoreApplication::processEvents(); // the old socket goes before the next turn
        }
    }
    QObject::disconnect(up);
    if (blocking.size() != size_t(turns) || nonBlocking.size() != size_t(turns)) {
        table.addMissing("connect", "cannot connect to the peer");
        return;
    }
    table.addCost("connect/time/non-blocking-vs-blocking-start", median(nonBlocking), "us",
        median(blocking), 1.1);
}

} // namespace

// How late the 1 ms timer fires while PLK is away and the host keeps trying: with the
// client's own reconnection (attempts from the event loop), and with the blocking
// start() called from a single-shot timer as often, as hosts did by hand.
void addPlkAwayRows(BenchTable &table, const BenchOptions &options)
{
    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    const int attemptTimeoutMs = options.quick ? 200 : 1000;
    const int durationMs = options.quick ? 500 : 4000;
    ZORPLKChatClient::ReconnectPolicy reconnect;
    reconnect.enabled = true;
    reconnect.firstDelayMs = 20;
    reconnect.maxDelayMs = 100;
    reconnect.jitter = 0;

    struct Away
    {
        std::string name;
        quint16 port;
    };
    const RefusingPort refusing;
    const FullListener full;
    std::vector<Away> targets { { "refusing-port", refusing.port() } };
    if (full.stalls())
        targets.push_back({ "never-accepting-port", full.port() });
    else
        table.addMissing("lateness/plk-away/never-accepting-port",
            "this system completes or refuses every connection to a full listener");

    const int previousTimeout = client.connectTimeout();
    client.setConnectTimeout(attemptTimeoutMs);
    for (const Away &away : targets) {
        const std::string name = "lateness/plk-away/" + away.name;
        int attempts = 0;
        const QMetaObject::Connection counted =
            QObject::connect(&client, &ZORPLKChatClient::connectFailed, [&] { ++attempts; });

        client.setReconnectPolicy(reconnect);
        client.connectToPLK(away.port);
        const Lateness library = recordTicks([] { return true; }, durationMs);
        client.setReconnectPolicy({});
        client.stop();
        const int libraryAttempts = attempts;

        attempts = 0;
        QTimer retry;
        retry.setSingleShot(true);
        retry.setInterval(reconnect.maxDelayMs);
        QObject::connect(&retry, &QTimer::timeout, [&] {
            client.start(away.port); // blocks for the attempt
            retry.start();
        });
        retry.start();
        const Lateness blocking = recordTicks([] { return true; }, durationMs);
        retry.stop();
        client.stop();
        QObject::disconnect(counted);

        if (libraryAttempts < 2 || attempts < 2) {
            table.addMissing(name, "the attempts did not run");
            continue;
        }
        table.addCost(
            name + "/reconnection-worst-vs-one-frame", library.worstMs, "ms", FrameMs, 1.0);
        table.addCost(name + "/blocking-start-worst-vs-one-frame", blocking.worstMs, "ms", FrameMs);
        table.addCost(name + "/reconnection-vs-blocking-start-worst", library.worstMs, "ms",
            blocking.worstMs);
    }
    client.setConnectTimeout(previousTimeout);
}

void addConnectRows(BenchTable &table, const BenchOptions &options)
{
    addConnectTimeRows(table, options);
    addPlkAwayRows(table, options);
}

void addLatenessRows(BenchTable &table, const BenchOptions &options)
{
    BenchPeer peer(BenchPeer::Mode::Drain);
    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    client.start(peer.port());
    if (!client.isConnect()) {
        table.addMissing("lateness", "cannot connect to the peer");
        return;
    }
    const auto acceptor = std::make_shared<SizeKeepingCounter>();
    client.factoryCenter().Register(EnMessageFromPLKCategory(FloodCategory),
        std::make_shared<SharedCreator<SizeKeepingCounter>>(acceptor));

    const int packets = options.quick ? 20000 : 1000000;
    const qint64 garbage = options.quick ? qint64(8) << 20 : qint64(256) << 20;
    // 99 999 999 bytes declared: the count of the line's bytes, the characters, one byte
    // the count leaves out, and the end marker.
    const int declared = ZORPLKPacketCodec::MaxDeclaredLength;
    const quint32 lineBytes = quint32(declared - 4 - 1 - ZORPLKPacketCodec::TrailerSize);
    const QString prefix = ZORPLKMessageLine::compose(FloodCategory, true, 1, QString());
    QByteArray head = "PACKET_START" + QByteArray::number(declared).rightJustified(8, '0');
    head.resize(head.size() + 4);
    qToBigEndian<quint32>(lineBytes, head.data() + head.size() - 4);
    for (const QChar c : prefix)
        head += char(0), head += char(c.unicode());
    QByteArray chars;
    while (chars.size() < 64 * 1024)
        chars += QByteArray("\0x", 2);
    const qint64 charBytes = qint64(lineBytes) - 2 * prefix.size();
    const QByteArray trickleTail = QByteArray(1, '\0') + "PACKET_END";

    struct Case
    {
        std::string name;
        std::function<void()> load;
        std::function<bool()> done;
        int minMs;
    };
    qint64 expected = 0;
    const std::vector<Case> cases {
        { "idle", [] {}, [] { return true; }, options.quick ? 100 : 1000 },
        { "packets-" + std::to_string(packets),
            [&] {
                const QByteArray run = packetRun(FloodCategory, 1000);
                expected = acceptor->count + packets;
                peer.burst(run, qint64(packets) / 1000 * run.size());
            },
            [&] { return acceptor->count >= expected; }, 0 },
        { "garbage-" + std::to_string(garbage >> 20) + "MiB",
            [&] {
                expected = acceptor->count + 1;
                peer.burst(garbageChunk(), garbage, packetRun(FloodCategory, 1));
            },
            [&] { return acceptor->count >= expected; }, 0 },
        { "trickle-99999999-bytes",
            [&] {
                expected = peer.burstsWritten() + 1;
                peer.burst(chars, options.quick ? 64 * 1024 : charBytes, QByteArray(), head, 1000);
            },
            [&] { return peer.burstsWritten() >= expected; }, 0 },
        // The packet's last bytes, and the line of 49 999 970 characters handed to Accept.
        { "delivery-of-the-99999999-byte-packet",
            [&] {
                expected = acceptor->count + 1;
                peer.burst(trickleTail, trickleTail.size());
            },
            [&] { return acceptor->count >= expected; }, 0 },
    };

    std::optional<Lateness> idle;
    for (const Case &c : cases) {
        const bool delivery = c.name.rfind("delivery", 0) == 0;
        if (options.quick && delivery)
            continue;
        // One packet trickles in once, in two parts: its bytes, then its end and delivery.
        const bool trickle = c.name.rfind("trickle", 0) == 0;
        const int repetitions = trickle || delivery ? 1 : options.repetitions;
        std::vector<Lateness> runs;
        for (int i = 0; i < repetitions; ++i) {
            c.load();
            runs.push_back(recordTicks(c.done, c.minMs));
            if (options.quick && trickle) {
                // The short trickle leaves its packet pending: a new link drops it.
                client.stop();
                client.start(peer.port());
            }
        }
        const Lateness figures = median(runs);
        const std::string name = "lateness/" + c.name;
        if (!figures.complete) {
            table.addMissing(name, "the load did not arrive whole within 60 s");
            continue;
        }
        if (!idle)
            idle = figures;
        else
            table.addCost(name + "/p99-vs-idle", figures.p99Ms, "ms", idle->p99Ms);
        table.addCost(name + "/worst-vs-one-frame", figures.worstMs, "ms", FrameMs, 1.0);
    }
    client.factoryCenter().Unregister(EnMessageFromPLKCategory(FloodCategory));
    client.stop();
}
