// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// A misbehaving PLK for the fault tests, in a process of its own so that the test can kill it,
// stall it or let it flood the host. It listens on 127.0.0.1 at a free port, prints
// the port on a line of its own, and then behaves as the mode says:
//
//   echo            answers every request line (flag 0) with flag 0, its id and
//                   "echo:" + payload; any number of connections
//   sink            reads and discards everything; any number of connections
//   once            like sink for one connection, then exits when the host closes it
//   close           closes every connection as soon as it is accepted
//   silent          accepts connections and never reads from them
//   half            reads one request, writes the first half of its answer packet,
//                   prints "half sent" and sleeps until killed
//   garbage BYTES   writes BYTES without a start marker, then the "done" line
//   packets BYTES   writes BYTES of valid packets for category 777, then "done"
//   declared BYTES  writes a header declaring 99999999 bytes, then BYTES of filler
//                   holding the packet "inner" near its start and followed by the
//                   packet "after", then "done"
//   large COUNT     writes COUNT lines of 8 Mi characters for category 777, then "done"
//
// Each flood begins with the line "start". The "start", "inner", "after" and "done"
// lines are requests of category 5 (flag 1). After a
// flood the peer drains the connection until the host closes it.

#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The few socket calls that differ between Winsock and POSIX.
#ifdef _WIN32
using Socket = SOCKET;
const Socket NoSocket = INVALID_SOCKET;
int receive(Socket fd, char *buffer, size_t size) { return ::recv(fd, buffer, int(size), 0); }
// Winsock raises no signal on a closed connection.
int sendSome(Socket fd, const char *data, size_t size) { return ::send(fd, data, int(size), 0); }
void closeSocket(Socket fd) { ::closesocket(fd); }
int pollSockets(std::vector<WSAPOLLFD> &fds)
{
    return ::WSAPoll(fds.data(), ULONG(fds.size()), -1);
}
using PollEntry = WSAPOLLFD;
bool interrupted() { return false; }
[[noreturn]] void sleepUntilKilled()
{
    for (;;)
        ::Sleep(INFINITE);
}
#else
using Socket = int;
const Socket NoSocket = -1;
ssize_t receive(Socket fd, char *buffer, size_t size) { return ::read(fd, buffer, size); }
ssize_t sendSome(Socket fd, const char *data, size_t size)
{
    return ::send(fd, data, size, MSG_NOSIGNAL);
}
void closeSocket(Socket fd) { ::close(fd); }
using PollEntry = pollfd;
int pollSockets(std::vector<pollfd> &fds) { return ::poll(fds.data(), fds.size(), -1); }
bool interrupted() { return errno == EINTR; }
[[noreturn]] void sleepUntilKilled()
{
    for (;;)
        ::pause();
}
#endif

bool writeAll(Socket fd, const char *data, size_t size)
{
    while (size > 0) {
        const auto n = sendSome(fd, data, size);
        if (n < 0 && interrupted())
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool writeAll(Socket fd, const QByteArray &bytes)
{
    return writeAll(fd, bytes.constData(), size_t(bytes.size()));
}

QByteArray request(const char *payload)
{
    return ZORPLKPacketCodec::encode(
        ZORPLKMessageLine::compose(5, true, 1, QString::fromLatin1(payload)));
}

void drainUntilClosed(Socket fd)
{
    char buffer[65536];
    while (receive(fd, buffer, sizeof buffer) > 0) { }
    closeSocket(fd);
}

Socket acceptOne(Socket listener)
{
    for (;;) {
        const Socket fd = ::accept(listener, nullptr, nullptr);
        if (fd != NoSocket || !interrupted())
            return fd;
    }
}

// Serves many connections at once; answers requests when `answer` is set.
[[noreturn]] void serve(Socket listener, bool answer)
{
    std::map<Socket, ZORPLKPacketCodec> clients;
    char buffer[65536];
    for (;;) {
        std::vector<PollEntry> fds { { listener, POLLIN, 0 } };
        for (const auto &client : clients)
            fds.push_back({ client.first, POLLIN, 0 });
        if (pollSockets(fds) < 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const Socket fd = acceptOne(listener);
            if (fd != NoSocket)
                clients[fd];
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            const Socket fd = fds[i].fd;
            const auto n = receive(fd, buffer, sizeof buffer);
            if (n <= 0) {
                closeSocket(fd);
                clients.erase(fd);
                continue;
            }
            if (!answer)
                continue;
            ZORPLKPacketCodec &codec = clients[fd];
            codec.append(QByteArray(buffer, int(n)));
            while (const auto line = codec.takeLine()) {
                const auto parsed = ZORPLKMessageLine::parse(*line);
                if (!parsed || parsed->flag)
                    continue;
                writeAll(fd,
                    ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(parsed->category, false,
                        parsed->id, QStringLiteral("echo:") + parsed->payload)));
            }
        }
    }
}

void flood(Socket fd, const std::string &mode, long long bytes)
{
    const int Chunk = 1 << 20;
    // "start" first: the host may react to it, for example with a wait of its own.
    if (!writeAll(fd, request("start")))
        return;
    if (mode == "garbage") {
        // Near misses of the marker, and its first 11 bytes at each chunk's end.
        QByteArray chunk(Chunk, 'x');
        for (int i = 0; i + 12 <= Chunk; i += 4096)
            std::memcpy(chunk.data() + i, "PACKET_STARx", 12);
        std::memcpy(chunk.data() + Chunk - 11, "PACKET_STAR", 11);
        for (long long sent = 0; sent < bytes; sent += Chunk)
            if (!writeAll(fd, chunk))
                return;
    } else if (mode == "packets") {
        const QByteArray one = ZORPLKPacketCodec::encode(
            ZORPLKMessageLine::compose(777, true, 9, QString(4000, QLatin1Char('p'))));
        QByteArray chunk;
        while (chunk.size() < Chunk)
            chunk += one;
        for (long long sent = 0; sent < bytes; sent += chunk.size())
            if (!writeAll(fd, chunk))
                return;
    } else if (mode == "declared") {
        // The declared end falls on filler, so only the 12 marker bytes are
        // dropped and the scan resumes at "inner", inside the bad packet.
        if (!writeAll(
                fd, QByteArray("PACKET_START99999999") + QByteArray(1000, 'y') + request("inner")))
            return;
        const QByteArray chunk(Chunk, 'y');
        for (long long sent = 0; sent < bytes; sent += Chunk)
            if (!writeAll(fd, chunk))
                return;
        if (!writeAll(fd, request("after")))
            return;
    } else if (mode == "large") {
        const QByteArray one = ZORPLKPacketCodec::encode(
            ZORPLKMessageLine::compose(777, true, 9, QString(8 << 20, QLatin1Char('L'))));
        const long long count = bytes; // this mode's number counts lines
        for (long long sent = 0; sent < count; ++sent)
            if (!writeAll(fd, one))
                return;
    }
    writeAll(fd, request("done"));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MODE [BYTES | COUNT]\n", argv[0]);
        return 2;
    }
#ifdef _WIN32
    WSADATA winsock;
    if (::WSAStartup(MAKEWORD(2, 2), &winsock) != 0)
        return 1;
#else
    ::signal(SIGPIPE, SIG_IGN);
#endif
    const std::string mode = argv[1];
    const long long bytes = argc > 2 ? std::atoll(argv[2]) : 0;

    const Socket listener = ::socket(AF_INET, SOCK_STREAM, 0);
#ifndef _WIN32
    // On Windows this option would let another socket take the port over.
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 128) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::perror("fault peer: listen");
        return 1;
    }
    std::printf("%u\n", unsigned(ntohs(address.sin_port)));
    std::fflush(stdout);

    if (mode == "echo")
        serve(listener, true);
    if (mode == "sink")
        serve(listener, false);
    if (mode == "close") {
        for (;;) {
            const Socket fd = acceptOne(listener);
            if (fd != NoSocket)
                closeSocket(fd);
        }
    }
    if (mode == "silent") {
        std::vector<Socket> held; // open, never read: the host's writes back up
        for (;;) {
            const Socket fd = acceptOne(listener);
            if (fd != NoSocket)
                held.push_back(fd);
        }
    }
    const Socket fd = acceptOne(listener);
    if (fd == NoSocket)
        return 1;
    if (mode == "once") {
        drainUntilClosed(fd);
        return 0;
    }
    if (mode == "half") {
        ZORPLKPacketCodec codec;
        char buffer[65536];
        for (;;) {
            const auto n = receive(fd, buffer, sizeof buffer);
            if (n <= 0)
                return 1;
            codec.append(QByteArray(buffer, int(n)));
            if (const auto line = codec.takeLine()) {
                const auto parsed = ZORPLKMessageLine::parse(*line);
                if (!parsed)
                    return 1;
                const QByteArray answer = ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(
                    parsed->category, false, parsed->id, QStringLiteral("late answer")));
                writeAll(fd, answer.left(answer.size() / 2));
                std::printf("half sent\n");
                std::fflush(stdout);
                sleepUntilKilled(); // mid-packet
            }
        }
    }
    flood(fd, mode, bytes);
    drainUntilClosed(fd);
    return 0;
}
