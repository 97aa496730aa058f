#ifndef ZORSOCKETOWNERLINUX_H
#define ZORSOCKETOWNERLINUX_H

#include "ZORSocketOwner.h"

// Linux: the far end's socket is found with one exact sock_diag request over netlink
// (microseconds, whatever the number of sockets), or, where netlink is not allowed,
// by a scan of /proc/net/tcp and /proc/net/tcp6 (a dual-stack listener's IPv4
// connections appear only in the latter). Its uid is trusted only while the socket
// has an inode: one that PLK has not accepted yet has none, and its uid reads 0, so
// the owner of the listening socket that holds it is asked instead.
class ZORSocketOwnerLinux final : public ZORSocketOwnerLookup
{
public:
    enum class Source {
        SockDiag, // netlink, and /proc when netlink fails
        ProcNet, // /proc only
    };
    explicit ZORSocketOwnerLinux(Source source = Source::SockDiag)
        : m_source(source)
    {
    }
    ~ZORSocketOwnerLinux() override;
    ZORSocketOwnerLinux(const ZORSocketOwnerLinux &) = delete;
    ZORSocketOwnerLinux &operator=(const ZORSocketOwnerLinux &) = delete;

    ZORSocketOwner find(const ZORSocketEndpoints &endpoints) override;
    // Looks for the process that holds the socket among /proc/*/fd.
    void describeProcess(ZORSocketOwner &owner) override;

    // A user as the log names it: user "name" (uid N), or uid N where it has no name;
    // read after "belongs to" and "this process's".
    static QString accountText(quint32 uid);

private:
    Source m_source;
    quint32 m_sequence = 0;
    int m_netlink = -1; // kept open: a socket of its own per question costs as much again
};

#endif
