// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include <QtGlobal>

#ifdef Q_OS_WIN

#include "ZORSocketOwnerWindows.h"

#include <QByteArray>
#include <QtEndian>

#include <sddl.h>
#include <wtsapi32.h>

#include <algorithm>
#include <cstring>

namespace {

// The system's UTF-16 text (WCHAR is wchar_t or char16_t, as the headers choose).
QString fromWide(const WCHAR *text, int length = -1)
{
    static_assert(sizeof(WCHAR) == sizeof(QChar), "WCHAR is UTF-16");
    if (length < 0) {
        length = 0;
        while (text[length])
            ++length;
    }
    return QString(reinterpret_cast<const QChar *>(text), length);
}

// A port as the tables hold it: network byte order in the low 16 bits of a DWORD.
quint16 tablePort(DWORD port) { return qFromBigEndian(quint16(port & 0xffff)); }

// An IPv4 address as the IPv4 table holds it: network byte order, as it lies in memory.
DWORD tableAddress(quint32 address) { return qToBigEndian(address); }

bool sameMapped(const UCHAR bytes[16], quint32 address)
{
    const UCHAR mapped[16] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, UCHAR(address >> 24),
        UCHAR(address >> 16), UCHAR(address >> 8), UCHAR(address) };
    return std::memcmp(bytes, mapped, sizeof mapped) == 0;
}

// A table of one family, whole: its size changes between calls while connections come
// and go.
QByteArray readTable(ULONG family, TCP_TABLE_CLASS tableClass = TCP_TABLE_OWNER_PID_CONNECTIONS)
{
    QByteArray table;
    DWORD size = 0;
    for (int tries = 0; tries < 8; ++tries) {
        const DWORD result = GetExtendedTcpTable(
            table.isEmpty() ? nullptr : table.data(), &size, FALSE, family, tableClass, 0);
        if (result == NO_ERROR)
            return table;
        if (result != ERROR_INSUFFICIENT_BUFFER)
            return {};
        table.resize(int(size) + 1024);
        size = DWORD(table.size());
    }
    return {};
}

// Whether a row is the connection asked for: its local end is our far end, and its far
// end is ours.
bool isConnection(DWORD localAddress, DWORD localPort, DWORD remoteAddress, DWORD remotePort,
    const ZORSocketEndpoints &endpoints)
{
    return localAddress == tableAddress(endpoints.peerAddress)
        && tablePort(localPort) == endpoints.peerPort
        && remoteAddress == tableAddress(endpoints.localAddress)
        && tablePort(remotePort) == endpoints.localPort;
}

bool isConnection(const UCHAR localAddress[16], DWORD localPort, const UCHAR remoteAddress[16],
    DWORD remotePort, const ZORSocketEndpoints &endpoints)
{
    return sameMapped(localAddress, endpoints.peerAddress)
        && tablePort(localPort) == endpoints.peerPort
        && sameMapped(remoteAddress, endpoints.localAddress)
        && tablePort(remotePort) == endpoints.localPort;
}

bool isConnection(const MIB_TCPROW_OWNER_PID &row, const ZORSocketEndpoints &endpoints)
{
    return isConnection(
        row.dwLocalAddr, row.dwLocalPort, row.dwRemoteAddr, row.dwRemotePort, endpoints);
}

bool isConnection(const MIB_TCPROW &row, const ZORSocketEndpoints &endpoints)
{
    return isConnection(
        row.dwLocalAddr, row.dwLocalPort, row.dwRemoteAddr, row.dwRemotePort, endpoints);
}

bool isConnection(const MIB_TCP6ROW_OWNER_PID &row, const ZORSocketEndpoints &endpoints)
{
    return isConnection(
        row.ucLocalAddr, row.dwLocalPort, row.ucRemoteAddr, row.dwRemotePort, endpoints);
}

bool isConnection(const MIB_TCP6ROW &row, const ZORSocketEndpoints &endpoints)
{
    return isConnection(
        row.LocalAddr.u.Byte, row.dwLocalPort, row.RemoteAddr.u.Byte, row.dwRemotePort, endpoints);
}

template <typename Table>
auto connectionRow(const Table &table, const ZORSocketEndpoints &endpoints)
    -> decltype(&table.table[0])
{
    for (DWORD i = 0; i < table.dwNumEntries; ++i) {
        if (isConnection(table.table[i], endpoints))
            return &table.table[i];
    }
    return nullptr;
}

template <typename Table> const Table *tableIn(const QByteArray &bytes)
{
    return bytes.isEmpty() ? nullptr : reinterpret_cast<const Table *>(bytes.constData());
}

// True in a process that Wine runs: its ntdll exports wine_get_version.
bool runsUnderWine()
{
    static const bool wine = [] {
        const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version");
    }();
    return wine;
}

// Our own end of the connection, as its row lies in a table.
ZORSocketEndpoints ownEnd(const ZORSocketEndpoints &endpoints)
{
    return { endpoints.peerAddress, endpoints.peerPort, endpoints.localAddress,
        endpoints.localPort };
}

DWORD stateOf(const MIB_TCPROW_OWNER_PID &row) { return row.dwState; }
DWORD stateOf(const MIB_TCP6ROW_OWNER_PID &row) { return row.dwState; }
DWORD stateOf(const MIB_TCPROW &row) { return row.dwState; }
DWORD stateOf(const MIB_TCP6ROW &row) { return DWORD(row.State); }

template <typename Table>
bool ownEndEstablished(const Table &table, const ZORSocketEndpoints &endpoints)
{
    const auto *row = connectionRow(table, ownEnd(endpoints));
    return row && stateOf(*row) == MIB_TCP_STATE_ESTAB;
}

// PLK's end of the connection in the tables of one class, IPv4 then IPv6, with the PID
// that pidOf reads from its row; what else the tables said goes into seen.
template <typename Table4, typename Table6, typename PidOf>
std::optional<quint32> findConnection(const ZORSocketEndpoints &endpoints, TCP_TABLE_CLASS rows,
    ZORSocketOwnerWindows::Listing &seen, PidOf pidOf)
{
    const QByteArray ipv4 = readTable(AF_INET, rows);
    if (const auto *table = tableIn<Table4>(ipv4)) {
        seen.readable = true;
        if (const auto *row = connectionRow(*table, endpoints))
            return pidOf(*row);
        seen.ownEndEstablished = ownEndEstablished(*table, endpoints);
    }
    const QByteArray ipv6 = readTable(AF_INET6, rows);
    if (const auto *table = tableIn<Table6>(ipv6)) {
        seen.readable = true;
        if (const auto *row = connectionRow(*table, endpoints))
            return pidOf(*row);
        seen.ownEndEstablished = seen.ownEndEstablished || ownEndEstablished(*table, endpoints);
    }
    return std::nullopt;
}

// The listener on PLK's end of a connection, bound to that address or to any.
bool isListener(const MIB_TCPROW_OWNER_PID &row, const ZORSocketEndpoints &endpoints)
{
    return tablePort(row.dwLocalPort) == endpoints.peerPort
        && (row.dwLocalAddr == tableAddress(endpoints.peerAddress) || row.dwLocalAddr == 0);
}

bool isListener(const MIB_TCP6ROW_OWNER_PID &row, const ZORSocketEndpoints &endpoints)
{
    static const UCHAR any[16] = {};
    return tablePort(row.dwLocalPort) == endpoints.peerPort
        && (sameMapped(row.ucLocalAddr, endpoints.peerAddress)
            || std::memcmp(row.ucLocalAddr, any, sizeof any) == 0);
}

template <typename Table>
void addListenerPids(const Table &table, const ZORSocketEndpoints &endpoints, std::vector<quint32> &pids)
{
    for (DWORD i = 0; i < table.dwNumEntries; ++i) {
        const auto &row = table.table[i];
        if (isListener(row, endpoints)
            && std::find(pids.begin(), pids.end(), quint32(row.dwOwningPid)) == pids.end())
            pids.push_back(quint32(row.dwOwningPid));
    }
}

// Every process that listens on PLK's port, in both families: on Windows sockets of
// several processes may listen on one port (SO_REUSEADDR without SO_EXCLUSIVEADDRUSE).
std::vector<quint32> listenerPids(const ZORSocketEndpoints &endpoints)
{
    std::vector<quint32> pids;
    const QByteArray ipv4 = readTable(AF_INET, TCP_TABLE_OWNER_PID_LISTENER);
    if (const auto *table = tableIn<MIB_TCPTABLE_OWNER_PID>(ipv4))
        ZORSocketOwnerWindows::addListenerPidsIn(*table, endpoints, pids);
    const QByteArray ipv6 = readTable(AF_INET6, TCP_TABLE_OWNER_PID_LISTENER);
    if (const auto *table = tableIn<MIB_TCP6TABLE_OWNER_PID>(ipv6))
        ZORSocketOwnerWindows::addListenerPidsIn(*table, endpoints, pids);
    return pids;
}

class Handle
{
public:
    explicit Handle(HANDLE handle = nullptr)
        : m_handle(handle)
    {
    }
    ~Handle()
    {
        if (m_handle)
            CloseHandle(m_handle);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return m_handle; }
    HANDLE *out() { return &m_handle; }

private:
    HANDLE m_handle;
};

QString errorText(const char *what, DWORD error)
{
    return QStringLiteral("%1 failed with error %2").arg(QLatin1String(what)).arg(error);
}

// The user of a token, in a buffer that holds the TOKEN_USER and its SID.
QByteArray tokenUser(HANDLE token)
{
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    QByteArray buffer(int(size), '\0');
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    return buffer;
}

PSID userSid(const QByteArray &tokenUserBuffer)
{
    return reinterpret_cast<const TOKEN_USER *>(tokenUserBuffer.constData())->User.Sid;
}

// A user as the log names it: user "DOMAIN\name" (S-1-...), or SID S-1-... where the
// account has no name; read after "belongs to" and "this process's".
QString accountText(PSID sid)
{
    QString sidText;
    LPWSTR sidString = nullptr;
    if (ConvertSidToStringSidW(sid, &sidString)) {
        sidText = fromWide(sidString);
        LocalFree(sidString);
    }
    WCHAR name[256], domain[256];
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use;
    if (!LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        return sidText.isEmpty() ? QStringLiteral("a user without name or SID")
                                 : QStringLiteral("SID ") + sidText;
    const QString account = QStringLiteral("user \"%1\\%2\"").arg(fromWide(domain), fromWide(name));
    return sidText.isEmpty() ? account : account + QStringLiteral(" (%1)").arg(sidText);
}

QString programOf(HANDLE process)
{
    WCHAR path[MAX_PATH * 2];
    DWORD size = DWORD(std::size(path));
    return QueryFullProcessImageNameW(process, 0, path, &size) ? fromWide(path, int(size))
                                                               : QString();
}

// The user of a process that may not be opened, from the session service's list.
bool sessionListUser(quint32 pid, QByteArray &sid, QString &program)
{
    WTS_PROCESS_INFOW *processes = nullptr;
    DWORD count = 0;
    if (!WTSEnumerateProcessesW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &processes, &count))
        return false;
    bool found = false;
    for (DWORD i = 0; i < count; ++i) {
        if (processes[i].ProcessId != pid || !processes[i].pUserSid
            || !IsValidSid(processes[i].pUserSid))
            continue;
        const DWORD length = GetLengthSid(processes[i].pUserSid);
        sid = QByteArray(static_cast<const char *>(processes[i].pUserSid), int(length));
        program = fromWide(processes[i].pProcessName);
        found = true;
        break;
    }
    WTSFreeMemory(processes);
    return found;
}

} // namespace

std::optional<quint32> ZORSocketOwnerWindows::owningPidIn(
    const MIB_TCPTABLE_OWNER_PID &table, const ZORSocketEndpoints &endpoints)
{
    if (const auto *row = connectionRow(table, endpoints))
        return quint32(row->dwOwningPid);
    return std::nullopt;
}

std::optional<quint32> ZORSocketOwnerWindows::owningPidIn(
    const MIB_TCP6TABLE_OWNER_PID &table, const ZORSocketEndpoints &endpoints)
{
    if (const auto *row = connectionRow(table, endpoints))
        return quint32(row->dwOwningPid);
    return std::nullopt;
}

void ZORSocketOwnerWindows::addListenerPidsIn(
    const MIB_TCPTABLE_OWNER_PID &table, const ZORSocketEndpoints &endpoints, std::vector<quint32> &pids)
{
    addListenerPids(table, endpoints, pids);
}

void ZORSocketOwnerWindows::addListenerPidsIn(
    const MIB_TCP6TABLE_OWNER_PID &table, const ZORSocketEndpoints &endpoints, std::vector<quint32> &pids)
{
    addListenerPids(table, endpoints, pids);
}

ZORSocketOwner ZORSocketOwnerWindows::ownerOfListeners(
    const std::vector<quint32> &pids, const std::function<ZORSocketOwner(quint32)> &ownerOf)
{
    std::optional<ZORSocketOwner> first;
    for (const quint32 pid : pids) {
        if (pid == 0)
            return ZORSocketOwner::unknown(QStringLiteral("the system names no process for it"));
        ZORSocketOwner owner = ownerOf(pid);
        if (owner.status != ZORSocketOwner::Status::SameUser
            && owner.status != ZORSocketOwner::Status::OtherUser)
            return owner;
        if (!first) {
            first = std::move(owner);
            continue;
        }
        // Either one may take the connection: nobody can tell which.
        if (owner.status != first->status || owner.peerAccount != first->peerAccount)
            return ZORSocketOwner::unknown(
                QStringLiteral("listeners of more than one user share PLK's port (processes %1 "
                               "and %2)")
                    .arg(first->pid)
                    .arg(owner.pid));
    }
    return first ? *first : ZORSocketOwner::unknown(QStringLiteral("no listener on PLK's port"));
}

bool ZORSocketOwnerWindows::ownEndEstablishedIn(
    const MIB_TCPTABLE_OWNER_PID &table, const ZORSocketEndpoints &endpoints)
{
    return ownEndEstablished(table, endpoints);
}

bool ZORSocketOwnerWindows::ownEndEstablishedIn(
    const MIB_TCP6TABLE_OWNER_PID &table, const ZORSocketEndpoints &endpoints)
{
    return ownEndEstablished(table, endpoints);
}

std::optional<quint32> ZORSocketOwnerWindows::owningPid(
    const ZORSocketEndpoints &endpoints, Listing *listing)
{
    Listing seen;
    // Wine's owner tables name PID 0 for every connection, and each one costs tens of
    // milliseconds of a service that all of a Wine prefix's programs share (a scan of
    // every Wine process's descriptors for each row): programs that reconnect at once
    // queue on it until their connects time out. Under Wine the plain tables, a quarter
    // of the cost and none of it per process, tell whether the connection is there.
    const std::optional<quint32> pid = runsUnderWine()
        ? findConnection<MIB_TCPTABLE, MIB_TCP6TABLE>(
            endpoints, TCP_TABLE_BASIC_CONNECTIONS, seen, [](const auto &) { return quint32(0); })
        : findConnection<MIB_TCPTABLE_OWNER_PID, MIB_TCP6TABLE_OWNER_PID>(endpoints,
            TCP_TABLE_OWNER_PID_CONNECTIONS, seen,
            [](const auto &row) { return quint32(row.dwOwningPid); });
    if (listing)
        *listing = seen;
    return pid;
}

ZORSocketOwner ZORSocketOwnerWindows::ownerOfProcess(
    quint32 pid, const std::function<bool()> &stillOwned)
{
    Handle ownToken;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, ownToken.out()))
        return ZORSocketOwner::unknown(errorText("OpenProcessToken of this process", GetLastError()));
    const QByteArray ownUser = tokenUser(ownToken.get());
    if (ownUser.isEmpty())
        return ZORSocketOwner::unknown(
            errorText("GetTokenInformation of this process", GetLastError()));

    ZORSocketOwner owner;
    owner.pid = pid;
    QByteArray peerSidBytes;
    PSID peerSid = nullptr;
    QByteArray peerUser;
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid)));
    Handle token;
    if (process.get() && OpenProcessToken(process.get(), TOKEN_QUERY, token.out())
        && !(peerUser = tokenUser(token.get())).isEmpty()) {
        peerSid = userSid(peerUser);
        owner.program = programOf(process.get());
    } else {
        const DWORD error = GetLastError();
        if (!sessionListUser(pid, peerSidBytes, owner.program))
            return ZORSocketOwner::unknown(
                errorText(process.get() ? "OpenProcessToken" : "OpenProcess", error)
                + QStringLiteral(", and the session list names no user for process %1").arg(pid));
        peerSid = PSID(peerSidBytes.data());
    }
    // While the process handle is open its PID cannot go to another process: a
    // connection still owned by that PID now was owned by this process.
    if (stillOwned && !stillOwned())
        return ZORSocketOwner::unknown(
            QStringLiteral("the connection changed hands during the check"));
    const PSID ownSid = userSid(ownUser);
    owner.status = EqualSid(peerSid, ownSid) ? ZORSocketOwner::Status::SameUser
                                             : ZORSocketOwner::Status::OtherUser;
    owner.peerAccount = accountText(peerSid);
    owner.hostAccount = accountText(ownSid);
    return owner;
}

ZORSocketOwner ZORSocketOwnerWindows::find(const ZORSocketEndpoints &endpoints)
{
    // Wine names no process for any connection, and every read of its tables costs a
    // service that all of a Wine prefix's programs share some 15 to 60 ms, more as the
    // machine's connections grow: programs that reconnect at once queued on it until
    // their connects timed out. Under Wine the owner is unknown without asking.
    if (runsUnderWine())
        return ZORSocketOwner::unknown(QStringLiteral("the system names no process for it"));
    // While our end of the connection is established, PLK's end is there too, listed or
    // not: a connection PLK has not accepted yet may be listed under nobody, and under
    // Wine, which builds the tables from the Unix system's, PLK's end of a live
    // connection is at times missing on a busy machine. Such a connection is held by
    // the listener on PLK's port, whose owner is the one that accepts it; where several
    // users' listeners share the port, any of them may, and the owner is unknown. With
    // PLK's end unlisted and ours not established, PLK is gone; with no table to read,
    // nobody can tell.
    Listing listing;
    const std::optional<quint32> pid = owningPid(endpoints, &listing);
    if (pid && *pid == 0)
        return ZORSocketOwner::unknown(QStringLiteral("the system names no process for it"));
    // The process may have ended and its PID gone to another since the table was read.
    if (pid)
        return ownerOfProcess(*pid, [&] { return owningPid(endpoints) == pid; });
    if (!listing.readable)
        return ZORSocketOwner::unknown(QStringLiteral("the system's TCP tables cannot be read"));
    const std::vector<quint32> listeners =
        listing.ownEndEstablished ? listenerPids(endpoints) : std::vector<quint32>();
    if (listeners.empty()) {
        ZORSocketOwner gone;
        gone.status = ZORSocketOwner::Status::Gone;
        gone.why = QStringLiteral("no such connection");
        return gone;
    }
    return ownerOfListeners(listeners, [&](quint32 listener) {
        return ownerOfProcess(listener, [&] {
            Listing again;
            if (const std::optional<quint32> now = owningPid(endpoints, &again))
                return *now == listener;
            const std::vector<quint32> still = listenerPids(endpoints);
            return again.ownEndEstablished
                && std::find(still.begin(), still.end(), listener) != still.end();
        });
    });
}

std::unique_ptr<ZORSocketOwnerLookup> ZORSocketOwnerLookup::forThisSystem()
{
    return std::make_unique<ZORSocketOwnerWindows>();
}

#endif
