// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef BENCHPEER_H
#define BENCHPEER_H

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// The companion's end of the link for the benchmarks: a plain POSIX server on
// 127.0.0.1 with its own thread, so that its work never runs on the thread being
// measured. It serves one connection at a time (a new one replaces the old) and
// either echoes every byte back, or discards what it reads and writes a burst of
// bytes on request.
class BenchPeer
{
public:
    enum class Mode { Echo, Drain };

    explicit BenchPeer(Mode mode);
    ~BenchPeer();
    BenchPeer(const BenchPeer &) = delete;
    BenchPeer &operator=(const BenchPeer &) = delete;

    quint16 port() const { return m_port; }
    // Bursts written to their end so far.
    int burstsWritten() const { return m_burstsWritten.load(); }

    // Writes `head`, then `chunk` again and again on the current connection until `total`
    // bytes of it are out (the last copy cut short), then `tail`. Returns at once; the
    // burst is written by the peer's thread, as fast as the reader takes it, or with a
    // pause of `pauseUs` microseconds after each chunk.
    void burst(const QByteArray &chunk, qint64 total, const QByteArray &tail = {},
        const QByteArray &head = {}, int pauseUs = 0);

private:
    void run();
    bool acceptConnection();
    bool serveConnection(); // false once the connection has ended
    void writeBurst();
    bool writeAll(const char *data, qint64 size);

    const Mode m_mode;
    int m_listenFd = -1;
    int m_connFd = -1;
    int m_wakePipe[2] = { -1, -1 };
    quint16 m_port = 0;

    std::mutex m_mutex;
    bool m_stop = false;
    QByteArray m_chunk;
    qint64 m_total = 0;
    QByteArray m_tail;
    QByteArray m_head;
    int m_pauseUs = 0;
    bool m_burstPending = false;

    std::atomic<int> m_burstsWritten { 0 };
    std::thread m_thread;
};

#endif
