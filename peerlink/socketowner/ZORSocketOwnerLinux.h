// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORSOCKETOWNERLINUX_H
#define ZORSOCKETOWNERLINUX_H

#include "ZORSocketOwner.h"

#include <QByteArray>
#include <QList>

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

    // The readings of the kernel's tables, public so that tests can give them tables as
    // data. A question names the socket whose own end is the source and whose far end
    // is the destination; a destination of 0.0.0.0:0 asks for the listener on the
    // source's port.
    struct Question
    {
        quint32 sourceAddress = 0;
        quint16 sourcePort = 0;
        quint32 destinationAddress = 0;
        quint16 destinationPort = 0;
    };
    // One socket of a table, with the kernel's TCP state (1 established, 10 listening).
    struct SocketRow
    {
        int state = 0;
        quint32 uid = 0;
        quint64 inode = 0;
    };
    // What a table answered: the row, no such socket, or that it cannot be asked.
    struct TableAnswer
    {
        enum Kind { Found, Missing, Unavailable } kind = Unavailable;
        SocketRow row;
        QString why; // for Unavailable
    };
    // The text of one file of /proc/net: tcp, or tcp6 (ipv6).
    struct ProcTable
    {
        QByteArray text;
        bool ipv6 = false;
    };
    // The question looked up in the files that could be read; none: Unavailable.
    static TableAnswer answerInProcNet(const QList<ProcTable> &tables, const Question &question);
    // sock_diag's answer to the request numbered `sequence`, as recv() gave it.
    static TableAnswer answerInSockDiag(
        const char *answer, int size, quint32 sequence, const Question &question);

private:
    Source m_source;
    quint32 m_sequence = 0;
    int m_netlink = -1; // kept open: a socket of its own per question costs as much again
};

#endif
