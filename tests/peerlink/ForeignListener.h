// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef FOREIGNLISTENER_H
#define FOREIGNLISTENER_H

#include <QString>
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <arpa/inet.h>
#include <csignal>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// A stand-in for PLK in a process of its own, forked from the test and, when asked,
// run as another user (the child drops to that uid before it opens its socket, so
// that its listener and every connection it accepts are that user's). It listens on
// 127.0.0.1 (or on all addresses of both families), accepts after a delay, and holds,
// closes or resets what it accepts, until it is destroyed. Linux only, and another user only
// as root: available() and canRunAsAnotherUser() say.
class ForeignListener
{
public:
    struct Options
    {
        bool anotherUser = true; // run as nobody (uid and gid 65534)
        int acceptDelayMs = 0;
        bool closeAtOnce = false; // close each connection as soon as it is accepted
        bool dualStack = false; // listen on [::] for IPv4 and IPv6
        bool resetAtOnce = false; // reset each one instead (a close with a zero linger time)
    };
    static constexpr quint32 AnotherUid = 65534;

    static bool available()
    {
#ifdef Q_OS_LINUX
        return true;
#else
        return false;
#endif
    }
    static bool canRunAsAnotherUser()
    {
#ifdef Q_OS_LINUX
        return ::geteuid() == 0;
#else
        return false;
#endif
    }

    explicit ForeignListener(const Options &options)
    {
#ifdef Q_OS_LINUX
        int control[2], report[2];
        if (::pipe(control) != 0 || ::pipe(report) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(control[1]);
            ::close(report[0]);
            serve(options, control[0], report[1]); // never returns
        }
        ::close(control[0]);
        ::close(report[1]);
        m_control = control[1];
        pollfd wait { report[0], POLLIN, 0 };
        quint16 port = 0;
        if (m_pid > 0 && ::poll(&wait, 1, 5000) == 1
            && ::read(report[0], &port, sizeof port) == sizeof port)
            m_port = port;
        ::close(report[0]);
#else
        Q_UNUSED(options)
#endif
    }
    ~ForeignListener()
    {
#ifdef Q_OS_LINUX
        if (m_control >= 0)
            ::close(m_control); // the child ends when it reads the end of this pipe
        if (m_pid > 0) {
            for (int i = 0; i < 500; ++i) {
                if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                    return;
                ::usleep(10000);
            }
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
#endif
    }
    ForeignListener(const ForeignListener &) = delete;
    ForeignListener &operator=(const ForeignListener &) = delete;

    // 0 when the child could not listen.
    quint16 port() const { return m_port; }
    qint64 pid() const { return m_pid; }

private:
#ifdef Q_OS_LINUX
    // In the child: only calls that are safe after a fork of a threaded process.
    [[noreturn]] static void serve(const Options &options, int control, int report)
    {
        if (options.anotherUser
            && (::setgroups(0, nullptr) != 0 || ::setresgid(AnotherUid, AnotherUid, AnotherUid) != 0
                || ::setresuid(AnotherUid, AnotherUid, AnotherUid) != 0))
            ::_exit(2);
        const int listener = ::socket(options.dualStack ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        int no = 0;
        sockaddr_in v4 {};
        sockaddr_in6 v6 {};
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_any;
        const bool bound = options.dualStack
            ? ::setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no) == 0
                && ::bind(listener, reinterpret_cast<sockaddr *>(&v6), sizeof v6) == 0
            : ::bind(listener, reinterpret_cast<sockaddr *>(&v4), sizeof v4) == 0;
        if (listener < 0 || !bound || ::listen(listener, 16) != 0)
            ::_exit(3);
        sockaddr_in6 local {};
        socklen_t size = sizeof local;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&local), &size);
        const quint16 port = ntohs(local.sin6_port); // at the same offset as sin_port
        if (::write(report, &port, sizeof port) != sizeof port)
            ::_exit(4);
        for (;;) {
            pollfd fds[2] = { { control, POLLIN, 0 }, { listener, POLLIN, 0 } };
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[0].revents)
                ::_exit(0);
            if (!fds[1].revents)
                continue;
            if (options.acceptDelayMs > 0 && ::poll(fds, 1, options.acceptDelayMs) > 0)
                ::_exit(0);
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection >= 0 && options.resetAtOnce) {
                const linger reset { 1, 0 };
                ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            }
            if (connection >= 0 && (options.closeAtOnce || options.resetAtOnce))
                ::close(connection); // the others stay open until the child ends
        }
    }

    int m_control = -1;
    pid_t m_pid = -1;
#else
    qint64 m_pid = -1;
#endif
    quint16 m_port = 0;
};

#endif
