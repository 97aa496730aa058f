// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "BenchPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::perror(what);
    std::abort();
}

} // namespace

BenchPeer::BenchPeer(Mode mode) : m_mode(mode)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd < 0)
        fail("bench peer: socket");
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        fail("bench peer: bind");
    // The connect case opens thousands of connections in a row: with a backlog of a
    // few, some of its connects stalled for a second, the kernel's first retry.
    if (::listen(m_listenFd, 64) != 0)
        fail("bench peer: listen");
    socklen_t length = sizeof address;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    if (::pipe2(m_wakePipe, O_CLOEXEC) != 0)
        fail("bench peer: pipe");
    m_thread = std::thread([this] { run(); });
}

BenchPeer::~BenchPeer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    const char wake = 'q';
    (void)!::write(m_wakePipe[1], &wake, 1);
    m_thread.join();
    if (m_connFd >= 0)
        ::close(m_connFd);
    ::close(m_listenFd);
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
}

void BenchPeer::burst(const QByteArray &chunk, qint64 total, const QByteArray &tail,
    const QByteArray &head, int pauseUs)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_chunk = chunk;
        m_total = total;
        m_tail = tail;
        m_head = head;
        m_pauseUs = pauseUs;
        m_burstPending = true;
    }
    const char wake = 'b';
    (void)!::write(m_wakePipe[1], &wake, 1);
}

void BenchPeer::run()
{
    for (;;) {
        pollfd fds[3] = { { m_wakePipe[0], POLLIN, 0 }, { m_listenFd, POLLIN, 0 },
                          { m_connFd, POLLIN, 0 } };
        const nfds_t count = m_connFd >= 0 ? 3 : 2;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            fail("bench peer: poll");
        }
        // A new connection invalidates what poll() said about the old one.
        const bool accepted = (fds[1].revents & POLLIN) && acceptConnection();
        if (fds[0].revents & POLLIN) {
            char wake[16];
            (void)!::read(m_wakePipe[0], wake, sizeof wake);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stop)
                    return;
            }
            // The requester's connect has returned, so its connection is queued by
            // now even if this poll did not report it.
            acceptConnection();
            writeBurst();
            continue; // the connection may have changed under fds[2]
        }
        const bool connectionReady =
                count == 3 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR));
        if (!accepted && connectionReady && !serveConnection()) {
            ::close(m_connFd);
            m_connFd = -1;
        }
    }
}

bool BenchPeer::acceptConnection()
{
    // The listening socket does not block: this also serves as a check for a
    // connection that poll() has not reported yet.
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return false;
    if (m_connFd >= 0)
        ::close(m_connFd);
    m_connFd = fd;
    // An echo is one small write per request: sent at once, as PLK would.
    const int one = 1;
    ::setsockopt(m_connFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

bool BenchPeer::serveConnection()
{
    char buffer[64 * 1024];
    const ssize_t got = ::recv(m_connFd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR)
        return true;
    if (got <= 0)
        return false;
    if (m_mode == Mode::Echo)
        return writeAll(buffer, got);
    return true;
}

void BenchPeer::writeBurst()
{
    QByteArray chunk;
    QByteArray tail;
    QByteArray head;
    qint64 total = 0;
    int pauseUs = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_burstPending)
            return;
        m_burstPending = false;
        chunk = m_chunk;
        tail = m_tail;
        head = m_head;
        total = m_total;
        pauseUs = m_pauseUs;
    }
    if (m_connFd < 0 || chunk.isEmpty())
        return;
    if (!writeAll(head.constData(), head.size()))
        return;
    for (qint64 written = 0; written < total;) {
        const qint64 size = qMin<qint64>(chunk.size(), total - written);
        if (!writeAll(chunk.constData(), size))
            return;
        written += size;
        if (pauseUs > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
    }
    writeAll(tail.constData(), tail.size());
    ++m_burstsWritten;
}

bool BenchPeer::writeAll(const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t sent = ::send(m_connFd, data, size_t(size), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += sent;
        size -= sent;
    }
    return true;
}
