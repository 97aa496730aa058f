// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// Outbound: messages through sendMessageToPLK() without an acceptor, against composing,
// framing and writing the same lines by hand on a bare QTcpSocket. A peer on its own
// thread reads and discards everything.

#include "BenchCases.h"
#include "BenchMessage.h"
#include "BenchPeer.h"

#include "ZORPLKChatClient.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QtEndian>

#include <cstring>

namespace {

// Fourteen ASCII characters, so 28 bytes once encoded as UTF-16; both cases send this same text.
const QString Payload = QStringLiteral("progress;42;ok");

// What a host would write without the library: the line, then its packet.
QByteArray frameByHand(quint64 id)
{
    static const QString separator = QStringLiteral(":^_^:");
    const QString line = QString::number(int(ZOR4_ProgressResult)) + separator
            + QLatin1Char('0') + separator + QString::number(id) + separator + Payload;
    // Counts everything after the eight digits: the 4-byte text length, two bytes per UTF-16 unit
    // and the 10 bytes of the end marker. A line of 40 units declares 4 + 80 + 10 = 94, written as
    // 00000094, and the whole packet takes 20 + 94 = 114 bytes, the 20 being the start marker and
    // the digits.
    const int declared = 4 + 2 * line.size() + 10;
    QByteArray packet;
    packet.reserve(20 + declared);
    packet += "PACKET_START";
    packet += QByteArray::number(declared).rightJustified(8, '0');
    char count[4];
    // Big-endian length of the text alone, in bytes: 80 for the 40-unit line, where the declared
    // size is 94.
    qToBigEndian<quint32>(quint32(2 * line.size()), count);
    packet.append(count, 4);
    const int at = packet.size();
    // The text is converted straight into the packet, so the room must exist before the call below
    // writes at this offset.
    packet.resize(at + 2 * line.size());
    qToBigEndian<quint16>(line.utf16(), line.size(), packet.data() + at);
    packet += "PACKET_END";
    return packet;
}

void librarySend(benchmark::State &state)
{
    BenchPeer peer(BenchPeer::Mode::Drain);
    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    client.start(peer.port());
    if (!client.isConnect()) {
        state.SkipWithError("cannot connect to the peer");
        return;
    }
    // Built once outside the timed loop, so the loop pays for sending and not for creating the
    // message.
    const auto message = std::make_shared<BenchMessage>(ZOR4_ProgressResult, Payload);
    for (auto _ : state)
        client.sendMessageToPLK(message);
    client.stop();
    state.SetItemsProcessed(state.iterations());
}

void bareSend(benchmark::State &state)
{
    BenchPeer peer(BenchPeer::Mode::Drain);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), peer.port());
    if (!socket.waitForConnected(5000)) {
        state.SkipWithError("cannot connect to the peer");
        return;
    }
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    quint64 id = 0;
    for (auto _ : state) {
        socket.write(frameByHand(++id));
        // No event loop runs between iterations, so without this the packets would pile up in the
        // socket's own buffer instead of reaching the kernel.
        socket.flush();
    }
    // Whatever the kernel did not take is left to the event loop.
    while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState)
        socket.waitForBytesWritten(1000);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

void registerOutboundCases(const BenchOptions &options)
{
    // The rows look results up by this exact name, here and in addThreadRows().
    benchmark::RegisterBenchmark("outbound/library", librarySend)
            ->MinTime(options.minTime)
            ->Repetitions(options.repetitions)
            ->UseRealTime();
    benchmark::RegisterBenchmark("outbound/bare", bareSend)
            ->MinTime(options.minTime)
            ->Repetitions(options.repetitions)
            ->UseRealTime();
}

void addOutboundRows(const BenchReporter &results, BenchTable &table)
{
    const std::optional<BenchResult> library = results.result("outbound/library");
    const std::optional<BenchResult> bare = results.result("outbound/bare");
    if (!library || !bare) {
        table.addMissing("outbound", "the benchmark did not run");
        return;
    }
    // One iteration sends one message, so 2000 ns per iteration becomes 500000 messages/s.
    table.addRate("outbound/messages/library-vs-bare-socket", 1e9 / library->nsPerIteration,
                  "messages/s", 1e9 / bare->nsPerIteration);
}
