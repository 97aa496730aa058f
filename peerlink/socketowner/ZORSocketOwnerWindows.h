// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORSOCKETOWNERWINDOWS_H
#define ZORSOCKETOWNERWINDOWS_H

#include "ZORSocketOwner.h"

#ifdef Q_OS_WIN

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <functional>
#include <optional>
#include <vector>

// Windows: the process that owns the far end comes from the system's TCP tables (the
// IPv4 one, and the IPv6 one, where a dual-stack PLK's connections are ::ffff:a.b.c.d),
// its user from its token, compared with this process's. A process that may not be
// opened (another integrity level, a service) is looked up by the session service
// instead. The table is read again once the user is known, so that a PID that was
// reused meanwhile does not pass. Under Wine, which names no owner for any connection,
// find() reads no table and answers Unknown.
class ZORSocketOwnerWindows final : public ZORSocketOwnerLookup
{
public:
    ZORSocketOwner find(const ZORSocketEndpoints &endpoints) override;

    // What else the tables said of the connection.
    struct Listing
    {
        bool readable = false; // at least one table could be read
        bool ownEndEstablished = false; // our end's row is there, established
    };
    // The owning PID of the far end of the connection, the row whose local end is our
    // far end and whose far end is ours: none when neither table holds it. Under Wine,
    // whose tables name PID 0 for every connection, 0 from the cheaper plain tables.
    static std::optional<quint32> owningPid(
        const ZORSocketEndpoints &endpoints, Listing *listing = nullptr);
    // Whether the row of our own end, whose far end is PLK's, is there, established.
    static bool ownEndEstablishedIn(
        const MIB_TCPTABLE_OWNER_PID &table, const ZORSocketEndpoints &endpoints);
    static bool ownEndEstablishedIn(
        const MIB_TCP6TABLE_OWNER_PID &table, const ZORSocketEndpoints &endpoints);
    static std::optional<quint32> owningPidIn(
        const MIB_TCPTABLE_OWNER_PID &table, const ZORSocketEndpoints &endpoints);
    static std::optional<quint32> owningPidIn(
        const MIB_TCP6TABLE_OWNER_PID &table, const ZORSocketEndpoints &endpoints);

    // Adds the PIDs of the listeners on PLK's port, bound to PLK's address or to any,
    // that pids does not hold yet.
    static void addListenerPidsIn(const MIB_TCPTABLE_OWNER_PID &table,
        const ZORSocketEndpoints &endpoints, std::vector<quint32> &pids);
    static void addListenerPidsIn(const MIB_TCP6TABLE_OWNER_PID &table,
        const ZORSocketEndpoints &endpoints, std::vector<quint32> &pids);
    // The owner of a connection not accepted yet, from the listeners on PLK's port
    // (ownerOf tells each one's): theirs when they all belong to one user, Unknown when
    // they belong to several, since any of them may accept it, or one is unknown.
    static ZORSocketOwner ownerOfListeners(const std::vector<quint32> &pids,
        const std::function<ZORSocketOwner(quint32)> &ownerOf);

    // Whose process pid is, compared with this process's user: SameUser or OtherUser
    // with both accounts and the program, or Unknown with the reason. stillOwned, if
    // given, runs once the user is known and the process still held open: false makes
    // the owner Unknown.
    static ZORSocketOwner ownerOfProcess(quint32 pid, const std::function<bool()> &stillOwned = {});
};

#endif

#endif
