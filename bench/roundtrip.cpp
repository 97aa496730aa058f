// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// Request and answer round trip against an echoing peer on 127.0.0.1: the library's
// sendMessageToPLK() and WaitResponse(), the same bytes through a bare QTcpSocket
// with a nested QEventLoop, and a blocking POSIX ping-pong (the floor).
//
// The three kinds take turns within one benchmark, so that a change in the load of
// the machine touches all of them alike.

#include "BenchCases.h"
#include "BenchMessage.h"
#include "BenchPeer.h"
#include "BenchSamples.h"

#include "PLKMessageAcceptor.h"
#include "ZORPLKChatClient.h"
#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = BenchClock;

// About 40 characters once the id has a few digits.
const QString Payload = QStringLiteral("progress;42;ok");

// A blocking client socket with TCP_NODELAY: the least that a round trip costs.
class PosixClient
{
public:
    explicit PosixClient(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~PosixClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PosixClient(const PosixClient &) = delete;
    PosixClient &operator=(const PosixClient &) = delete;

    bool ok() const { return m_fd >= 0; }

    bool pingPong(const QByteArray &packet)
    {
        if (::send(m_fd, packet.constData(), size_t(packet.size()), MSG_NOSIGNAL)
            != packet.size())
            return false;
        char buffer[512];
        for (qint64 got = 0; got < packet.size();) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            got += n;
        }
        return true;
    }

private:
    int m_fd = -1;
};

// The bare QTcpSocket round trip: write, then a nested event loop until the echo is in.
class QtClient
{
public:
    explicit QtClient(quint16 port)
    {
        m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        m_connected = m_socket.waitForConnected(5000);
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(&m_socket, &QIODevice::readyRead, &m_socket, [this] {
            m_got += m_socket.readAll().size();
            if (m_loop && m_got >= m_expected)
                m_loop->quit();
        });
    }

    bool ok() const { return m_connected; }

    bool pingPong(const QByteArray &packet)
    {
        QEventLoop loop;
        m_loop = &loop;
        m_got = 0;
        m_expected = packet.size();
        m_socket.write(packet);
        m_socket.flush();
        loop.exec();
        m_loop = nullptr;
        return m_got >= m_expected;
    }

    // Ends a wait that made no progress: the watchdog of the whole benchmark.
    void abandon()
    {
        if (m_loop)
            m_loop->quit();
    }

private:
    QTcpSocket m_socket;
    bool m_connected = false;
    QEventLoop *m_loop = nullptr;
    qint64 m_got = 0;
    qint64 m_expected = 0;
};

void roundTrips(benchmark::State &state)
{
    BenchPeer libraryPeer(BenchPeer::Mode::Echo);
    BenchPeer qtPeer(BenchPeer::Mode::Echo);
    BenchPeer posixPeer(BenchPeer::Mode::Echo);

    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    client.start(libraryPeer.port());
    QtClient qt(qtPeer.port());
    PosixClient posix(posixPeer.port());
    if (!client.isConnect() || !qt.ok() || !posix.ok()) {
        state.SkipWithError("cannot connect to the echoing peers");
        return;
    }

    const auto message = std::make_shared<BenchMessage>(ZOR4_ProgressResult, Payload);
    // The baselines send the bytes of a request of the same size.
    const QByteArray packet = ZORPLKPacketCodec::encode(
            ZORPLKMessageLine::compose(ZOR4_ProgressResult, false, 12345, Payload));

    const auto libraryTrip = [&] {
        const auto acceptor = std::make_shared<PLKMessageAcceptor>();
        client.sendMessageToPLK(message, acceptor);
        return acceptor->WaitResponse(5);
    };

    // A wait that makes no progress for 5 s would otherwise hang the bare loop.
    qint64 trips = 0;
    qint64 tripsAtLastTick = -1;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (trips == tripsAtLastTick)
            qt.abandon();
        tripsAtLastTick = trips;
    });
    watchdog.start(5000);

    for (int i = 0; i < 50; ++i) // warm the caches and the connections up
        if (!libraryTrip() || !qt.pingPong(packet) || !posix.pingPong(packet)) {
            state.SkipWithError("the echo did not come back");
            return;
        }

    std::vector<double> library, bare, floor;
    library.reserve(size_t(state.max_iterations));
    bare.reserve(size_t(state.max_iterations));
    floor.reserve(size_t(state.max_iterations));
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const bool libraryOk = libraryTrip();
        library.push_back(nsSince(start));
        start = Clock::now();
        const bool qtOk = qt.pingPong(packet);
        bare.push_back(nsSince(start));
        start = Clock::now();
        const bool posixOk = posix.pingPong(packet);
        floor.push_back(nsSince(start));
        ++trips;
        if (!libraryOk || !qtOk || !posixOk) {
            state.SkipWithError("the echo did not come back");
            break;
        }
    }
    client.stop();

    state.counters["library_p50"] = percentile(library, 0.5);
    state.counters["library_p99"] = percentile(library, 0.99);
    state.counters["qtsocket_p50"] = percentile(bare, 0.5);
    state.counters["qtsocket_p99"] = percentile(bare, 0.99);
    state.counters["posix_p50"] = percentile(floor, 0.5);
    state.counters["posix_p99"] = percentile(floor, 0.99);
}

} // namespace

void registerRoundTripCases(const BenchOptions &options)
{
    benchmark::RegisterBenchmark("roundtrip", roundTrips)
            ->Iterations(options.roundTrips)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
}

void addRoundTripRows(const BenchReporter &results, BenchTable &table)
{
    const std::optional<BenchResult> r = results.result("roundtrip");
    if (!r) {
        table.addMissing("roundtrip", "the benchmark did not run");
        return;
    }
    const auto us = [&](const char *counter) { return r->counters.at(counter) / 1e3; };
    table.addCost("roundtrip/median/library-vs-qtsocket", us("library_p50"), "us",
                  us("qtsocket_p50"), 1.25);
    table.addCost("roundtrip/p99/library-vs-qtsocket", us("library_p99"), "us",
                  us("qtsocket_p99"), 1.5);
    table.addCost("roundtrip/median/qtsocket-vs-posix", us("qtsocket_p50"), "us",
                  us("posix_p50"));
    table.addCost("roundtrip/p99/qtsocket-vs-posix", us("qtsocket_p99"), "us", us("posix_p99"));
}
