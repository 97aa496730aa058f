// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// One side of the logging benchmark, built twice: against the library, and against a
// copy of it built without any logging call (ZOR4_NO_LOGGING). Decodes and dispatches
// bursts of packets and prints the fastest burst's cost per packet:
//   zor4_bench_logging_child PACKETS BURSTS   ->   ns_per_packet=N

#include "BenchInbound.h"
#include "BenchPeer.h"

#include "IPLKMessageAcceptor.h"
#include "IZORFactoryCreator.h"
#include "ZORPLKChatClient.h"
#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Category = 20004;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int packets = args.value(1).toInt();
    const int bursts = args.value(2).toInt();
    if (packets < 1000 || bursts < 1)
        return 2;

    BenchPeer peer(BenchPeer::Mode::Drain);
    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    client.start(peer.port());
    if (!client.isConnect())
        return 3;
    const auto acceptor = std::make_shared<CountingAcceptor>();
    client.factoryCenter().Register(
        EnMessageFromPLKCategory(Category),
        std::make_shared<SharedCreator<CountingAcceptor>>(acceptor));
    QByteArray chunk;
    for (int i = 0; i < 1000; ++i)
        chunk += ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(Category, true,
            quint64(1 + i % 9), QStringLiteral("floor;3;elem;%1").arg(i, 3, 10, QLatin1Char('0'))));

    double best = 0;
    for (int b = 0; b < bursts; ++b) {
        QEventLoop loop;
        acceptor->count = 0;
        acceptor->expected = packets;
        acceptor->loop = &loop;
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        peer.burst(chunk, qint64(packets) / 1000 * chunk.size());
        loop.exec();
        const double ns = double(clock.nsecsElapsed()) / packets;
        if (acceptor->count != packets)
            return 4;
        best = b == 0 ? ns : std::min(best, ns);
    }
    client.factoryCenter().Unregister(EnMessageFromPLKCategory(Category));
    client.stop();
    std::printf("ns_per_packet=%.3f\n", best);
    return 0;
}
