// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// Sends from another thread, and what the thread check costs the owning thread.
//
// A worker thread's send: the worker posts a batch of messages, then the owning thread
// delivers the batch and writes the lines; per message, against a send on the owning
// thread (outbound/library). The worker's own share, the call it waits for, is a
// counter of the same case.
//
// The check: the owning thread's send and sendCommand() in the library against the
// same in a build of the library without the check, each measured in a child process
// of its own (zor4_owning_thread_child and its _unchecked twin), taking turns.

#include "BenchCases.h"
#include "BenchChild.h"
#include "BenchMessage.h"
#include "BenchPeer.h"

#include "ZORPLKChatClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr int WorkerBatch = 1000;

// A thread without an event loop that sends a batch of messages on request.
class BatchSender
{
public:
    BatchSender()
        : m_message(
            std::make_shared<BenchMessage>(ZOR4_ProgressResult, QStringLiteral("progress;42;ok")))
        , m_thread([this] { run(); })
    {
    }
    ~BatchSender()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // Returns once the worker has made all its calls; their lines are not out yet.
    void sendBatch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_pending = true;
        m_wake.notify_all();
        m_wake.wait(lock, [this] { return !m_pending; });
    }
    qint64 callNs() const { return m_callNs; } // read after sendBatch() returned

private:
    void run()
    {
        ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_pending || m_stop; });
            if (m_stop)
                return;
            QElapsedTimer clock;
            clock.start();
            for (int i = 0; i < WorkerBatch; ++i)
                client.sendMessageToPLK(m_message);
            m_callNs += clock.nsecsElapsed();
            m_pending = false;
            m_wake.notify_all();
        }
    }

    const std::shared_ptr<BenchMessage> m_message;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_pending = false;
    bool m_stop = false;
    qint64 m_callNs = 0;
    std::thread m_thread;
};

// Counts the events that reach the object it filters.
class LeftoverCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        ++count;
        return false;
    }
};

void workerSend(benchmark::State &state)
{
    BenchPeer peer(BenchPeer::Mode::Drain);
    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    client.start(peer.port());
    if (!client.isConnect()) {
        state.SkipWithError("cannot connect to the peer");
        return;
    }
    BatchSender worker;
    for (auto _ : state) {
        worker.sendBatch();
        // The owning thread takes the batch over and writes it: every event posted to
        // the client, whatever its type.
        QCoreApplication::sendPostedEvents(&client, 0);
    }
    // Nothing may be left over: else the loop timed the posting alone.
    LeftoverCounter leftovers;
    client.installEventFilter(&leftovers);
    QCoreApplication::sendPostedEvents(&client, 0);
    client.removeEventFilter(&leftovers);
    client.stop();
    if (leftovers.count > 0) {
        state.SkipWithError("sends were left undelivered by the timed loop");
        return;
    }
    const double messages = double(state.iterations()) * WorkerBatch;
    state.SetItemsProcessed(qint64(messages));
    state.counters["worker_call_ns"] = double(worker.callNs()) / messages;
}

// One child run: the figures it printed, or nothing.
std::optional<std::map<std::string, double>> runChild(
    const QString &program, int sends, int commands)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, { QString::number(sends), QString::number(commands) });
    const std::optional<ChildFigures> figures = childFigures(child, 120000);
    if (!figures || !figures->count("send_ns") || !figures->count("command_ns"))
        return std::nullopt;
    return figures;
}

} // namespace

void registerThreadCases(const BenchOptions &options)
{
    benchmark::RegisterBenchmark("outbound/worker", workerSend)
        ->MinTime(options.minTime)
        ->Repetitions(options.repetitions)
        ->UseRealTime();
}

void addThreadRows(const BenchReporter &results, BenchTable &table, const BenchOptions &options)
{
    const std::optional<BenchResult> owning = results.result("outbound/library");
    const std::optional<BenchResult> worker = results.result("outbound/worker");
    if (owning && worker) {
        table.addCost("outbound/per-send/worker-thread-vs-owning-thread",
            worker->nsPerIteration / WorkerBatch, "ns", owning->nsPerIteration);
        const auto call = worker->counters.find("worker_call_ns");
        if (call != worker->counters.end())
            table.addCost("outbound/per-send/worker-call-vs-owning-thread", call->second, "ns",
                owning->nsPerIteration);
    } else {
        table.addMissing("outbound/per-send", "the benchmark did not run");
    }

    // A run filtered to other cases leaves the children out too.
    const std::string filter = benchmark::GetBenchmarkFilter();
    if (!filter.empty() && filter != "." && filter != "all"
        && std::string("thread-check").find(filter) == std::string::npos)
        return;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString checked = dir + QStringLiteral("/zor4_owning_thread_child");
    const QString unchecked = dir + QStringLiteral("/zor4_owning_thread_child_unchecked");
    const int sends = options.quick ? 2000 : 100000;
    const int commands = options.quick ? 20000 : 5000000;
    const int rounds = options.quick ? 1 : 5;
    std::map<std::string, double> best[2];
    for (int round = 0; round < rounds; ++round) {
        // Turn about, so that load on the machine touches both alike; the fastest counts.
        const QString programs[2] = { checked, unchecked };
        for (int k = 0; k < 2; ++k) {
            const auto run = runChild(programs[(k + round) % 2], sends, commands);
            if (!run) {
                table.addMissing("thread-check", "a child process failed");
                return;
            }
            auto &into = best[(k + round) % 2];
            for (const auto &figure : *run)
                into[figure.first] = into.count(figure.first)
                    ? std::min(into[figure.first], figure.second)
                    : figure.second;
        }
    }
    table.addCost("thread-check/send/checked-vs-unchecked-build", best[0]["send_ns"], "ns",
        best[1]["send_ns"], 1.05);
    table.addCost("thread-check/sendCommand/checked-vs-unchecked-build", best[0]["command_ns"],
        "ns", best[1]["command_ns"], 1.05);
}
