// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef NOFREEDESCRIPTORS_H
#define NOFREEDESCRIPTORS_H

#include <QtGlobal>

#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

// Takes every free file descriptor of the process for as long as it lives, so that the
// next socket cannot be made: its socket then fails from inside connectToHost(). Where
// the process cannot lower its own limit of descriptors (Windows), it takes none and
// active() is false.
class NoFreeDescriptors
{
public:
    NoFreeDescriptors()
    {
#ifdef Q_OS_UNIX
        if (::getrlimit(RLIMIT_NOFILE, &m_saved) != 0)
            return;
        // A low limit, so that filling it is quick whatever the system allows.
        rlimit lowered = m_saved;
        if (lowered.rlim_cur == RLIM_INFINITY || lowered.rlim_cur > 1024)
            lowered.rlim_cur = 1024;
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0)
            return;
        m_lowered = true;
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                m_active = errno == EMFILE;
                break;
            }
            m_taken.push_back(fd);
        }
#endif
    }
    ~NoFreeDescriptors()
    {
#ifdef Q_OS_UNIX
        for (const int fd : m_taken)
            ::close(fd);
        if (m_lowered)
            ::setrlimit(RLIMIT_NOFILE, &m_saved);
#endif
    }
    NoFreeDescriptors(const NoFreeDescriptors &) = delete;
    NoFreeDescriptors &operator=(const NoFreeDescriptors &) = delete;

    bool active() const { return m_active; }

private:
    bool m_active = false;
#ifdef Q_OS_UNIX
    rlimit m_saved {};
    bool m_lowered = false;
    std::vector<int> m_taken;
#endif
};

#endif
