// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The owning thread's cost of the calls that check their thread, in a process of its
// own: built twice, against the library and against its variant without the thread
// check, so that zor4_bench can set the two side by side.
//
//   zor4_owning_thread_child SENDS COMMANDS
//
// Prints "send_ns=... command_ns=...": the fastest of three timed loops each.

#include "BenchMessage.h"
#include "BenchPeer.h"

#include "IZORCommand.h"
#include "ZORCommandMgr.h"
#include "ZORCommandParam.h"
#include "ZORPLKChatClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

class CountingCommand : public IZORCommand
{
public:
    explicit CountingCommand(qint64 *count)
        : IZORCommand(QStringLiteral("bench.count"))
        , m_count(count)
    {
    }
    void execute(const ZORCommandParam &params) override { *m_count += params.size(); }

private:
    qint64 *m_count;
};

// Nanoseconds per call of the fastest of three loops of `count` calls.
template <typename Call> double fastestLoop(int count, const Call &call)
{
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < count; ++i)
            call();
        const double ns = double(clock.nsecsElapsed()) / count;
        best = round == 0 ? ns : std::min(best, ns);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const int sends = std::max(1, atoi(argv[1]));
    const int commands = std::max(1, atoi(argv[2]));

    BenchPeer peer(BenchPeer::Mode::Drain);
    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    client.start(peer.port());
    if (!client.isConnect())
        return 1;
    const auto message =
        std::make_shared<BenchMessage>(ZOR4_ProgressResult, QStringLiteral("progress;42;ok"));
    const double sendNs = fastestLoop(sends, [&] { client.sendMessageToPLK(message); });
    client.stop();

    qint64 count = 0;
    ZORCommandMgr &manager = ZORCommandMgr::getInstance();
    manager.registerCommand(new CountingCommand(&count));
    ZORCommandParam params;
    params.addParam(QStringLiteral("floor"), 3);
    const QString name = QStringLiteral("bench.count");
    const double commandNs = fastestLoop(commands, [&] { manager.sendCommand(name, params); });
    if (count != 3 * qint64(commands))
        return 1;

    std::printf("send_ns=%.3f command_ns=%.3f\n", sendNs, commandNs);
    return 0;
}
