#include <QtGlobal>

#ifdef Q_OS_WIN

#include "ZORPeerOwnerWindows.h"

#include <QByteArray>
#include <QtEndian>

#include <sddl.h>
#include <wtsapi32.h>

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
QByteArray readTable(ULONG family)
{
    QByteArray table;
    DWORD size = 0;
    for (int tries = 0; tries < 8; ++tries) {
        const DWORD result = GetExtendedTcpTable(table.isEmpty() ? nullptr : table.data(), &size,
            FALSE, family, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
        if (result == NO_ERROR)
            return table;
        if (result != ERROR_INSUFFICIENT_BUFFER)
            return {};
        table.resize(int(size) + 1024);
        size = DWORD(table.size());
    }
    return {};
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

QString accountText(PSID sid)
{
    QString text;
    WCHAR name[256], domain[256];
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use;
    if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        text = QStringLiteral("user \"%1\\%2\" ").arg(fromWide(domain), fromWide(name));
    LPWSTR sidText = nullptr;
    if (ConvertSidToStringSidW(sid, &sidText)) {
        text += QStringLiteral("(%1)").arg(fromWide(sidText));
        LocalFree(sidText);
    }
    return text.trimmed();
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

std::optional<quint32> ZORPeerOwnerWindows::owningPidIn(
    const MIB_TCPTABLE_OWNER_PID &table, const ZORPeerEndpoints &endpoints)
{
    for (DWORD i = 0; i < table.dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID &row = table.table[i];
        if (row.dwLocalAddr == tableAddress(endpoints.peerAddress)
            && tablePort(row.dwLocalPort) == endpoints.peerPort
            && row.dwRemoteAddr == tableAddress(endpoints.localAddress)
            && tablePort(row.dwRemotePort) == endpoints.localPort)
            return quint32(row.dwOwningPid);
    }
    return std::nullopt;
}

std::optional<quint32> ZORPeerOwnerWindows::owningPidIn(
    const MIB_TCP6TABLE_OWNER_PID &table, const ZORPeerEndpoints &endpoints)
{
    for (DWORD i = 0; i < table.dwNumEntries; ++i) {
        const MIB_TCP6ROW_OWNER_PID &row = table.table[i];
        if (sameMapped(row.ucLocalAddr, endpoints.peerAddress)
            && tablePort(row.dwLocalPort) == endpoints.peerPort
            && sameMapped(row.ucRemoteAddr, endpoints.localAddress)
            && tablePort(row.dwRemotePort) == endpoints.localPort)
            return quint32(row.dwOwningPid);
    }
    return std::nullopt;
}

std::optional<quint32> ZORPeerOwnerWindows::owningPid(const ZORPeerEndpoints &endpoints)
{
    const QByteArray ipv4 = readTable(AF_INET);
    if (!ipv4.isEmpty()) {
        if (const auto pid = owningPidIn(
                *reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(ipv4.constData()), endpoints))
            return pid;
    }
    const QByteArray ipv6 = readTable(AF_INET6);
    if (!ipv6.isEmpty())
        return owningPidIn(
            *reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID *>(ipv6.constData()), endpoints);
    return std::nullopt;
}

ZORPeerOwner ZORPeerOwnerWindows::ownerOfProcess(
    quint32 pid, const std::function<bool()> &stillOwned)
{
    Handle ownToken;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, ownToken.out()))
        return ZORPeerOwner::unknown(errorText("OpenProcessToken of this process", GetLastError()));
    const QByteArray ownUser = tokenUser(ownToken.get());
    if (ownUser.isEmpty())
        return ZORPeerOwner::unknown(
            errorText("GetTokenInformation of this process", GetLastError()));

    ZORPeerOwner owner;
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
            return ZORPeerOwner::unknown(
                errorText(process.get() ? "OpenProcessToken" : "OpenProcess", error)
                + QStringLiteral(", and the session list names no user for process %1").arg(pid));
        peerSid = PSID(peerSidBytes.data());
    }
    // While the process handle is open its PID cannot go to another process: a
    // connection still owned by that PID now was owned by this process.
    if (stillOwned && !stillOwned())
        return ZORPeerOwner::unknown(
            QStringLiteral("the connection changed hands during the check"));
    const PSID ownSid = userSid(ownUser);
    owner.status = EqualSid(peerSid, ownSid) ? ZORPeerOwner::Status::SameUser
                                             : ZORPeerOwner::Status::OtherUser;
    owner.peerAccount = accountText(peerSid);
    owner.hostAccount = accountText(ownSid);
    return owner;
}

ZORPeerOwner ZORPeerOwnerWindows::find(const ZORPeerEndpoints &endpoints)
{
    const std::optional<quint32> pid = owningPid(endpoints);
    if (!pid) {
        ZORPeerOwner gone;
        gone.status = ZORPeerOwner::Status::Gone;
        gone.why = QStringLiteral("no such connection");
        return gone;
    }
    if (*pid == 0)
        return ZORPeerOwner::unknown(QStringLiteral("the system names no process for it"));
    // The process may have ended and its PID gone to another since the table was read.
    return ownerOfProcess(*pid, [&] { return owningPid(endpoints) == pid; });
}

std::unique_ptr<ZORPeerOwnerLookup> ZORPeerOwnerLookup::forThisSystem()
{
    return std::make_unique<ZORPeerOwnerWindows>();
}

#endif
