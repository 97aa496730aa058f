// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include <QtGlobal>

#ifdef Q_OS_LINUX

#include "ZORSocketOwnerLinux.h"

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The kernel's TCP states, as sock_diag and /proc/net/tcp give them.
constexpr int StateEstablished = 1;
constexpr int StateListen = 10;

using SocketRow = ZORSocketOwnerLinux::SocketRow;
using TableAnswer = ZORSocketOwnerLinux::TableAnswer;
using Question = ZORSocketOwnerLinux::Question;

// An IPv4 address in an IPv6 socket's form: ::ffff:a.b.c.d, each 32-bit word as
// it lies in memory (network order).
std::array<quint32, 4> mappedWords(quint32 address)
{
    return { 0, 0, qToBigEndian<quint32>(0xffff), qToBigEndian(address) };
}

// The words are in network order and the address in host order, so the address is converted before
// comparing. For AF_INET only the first word counts; any other family is compared as an
// IPv4-mapped IPv6 address.
bool sameAddress(int family, const __be32 words[4], quint32 address)
{
    if (family == AF_INET)
        return words[0] == qToBigEndian(address);
    const auto mapped = mappedWords(address);
    return std::equal(mapped.begin(), mapped.end(), words);
}

bool anyAddress(int family, const __be32 words[4])
{
    return family == AF_INET ? words[0] == 0 : !(words[0] | words[1] | words[2] | words[3]);
}

// Owns one descriptor and closes it on every way out of the scope. A negative value, from a failed
// open(), is allowed and not closed; copying is deleted because two owners would close the same
// number twice.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The caller passes errno as an argument, so it is read before the string calls here can change
// it. Both texts are put in by one arg() call, so a "%" in the first is not read again.
QString errnoText(const char *what, int error)
{
    return QStringLiteral("%1: %2").arg(
        QLatin1String(what), QString::fromLocal8Bit(strerror(error)));
}

// One exact request: the TCP socket whose own end is source and whose far end is
// destination. With a destination of 0.0.0.0:0 the kernel names the listener on the
// source's port. No dump: the kernel looks the socket up in its hash tables.
TableAnswer askSockDiag(int fd, quint32 sequence, const Question &question)
{
    TableAnswer answer;
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message {};
    // The length covers header and request together: 16 + 56 = 72 bytes, with the request starting
    // right after the header as netlink expects.
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = sequence;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    // Every bit of the state mask is set, so no TCP state is left out of the question.
    message.request.idiag_states = ~0u;
    // The kernel takes ports and addresses in network order, while a Question holds them in host
    // order.
    message.request.id.idiag_sport = qToBigEndian(question.sourcePort);
    message.request.id.idiag_dport = qToBigEndian(question.destinationPort);
    message.request.id.idiag_src[0] = qToBigEndian(question.sourceAddress);
    message.request.id.idiag_dst[0] = qToBigEndian(question.destinationAddress);
    // INET_DIAG_NOCOOKIE in both halves says that no particular socket cookie is asked for; the
    // zeroed message would ask for cookie 0 instead.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    // nl_pid stays 0, which addresses the kernel itself.
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(
            fd, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel)
        < 0) {
        answer.why = errnoText("netlink request", errno);
        return answer;
    }
    // The kernel answers inside sendto(): nothing to wait for.
    alignas(nlmsghdr) char buffer[8192];
    // With MSG_DONTWAIT a missing answer fails at once with EAGAIN instead of holding up the
    // thread that runs the link; the caller then turns to /proc.
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0) {
        answer.why = errnoText("netlink answer", errno);
        return answer;
    }
    return ZORSocketOwnerLinux::answerInSockDiag(buffer, int(got), sequence, question);
}

// A whole file of /proc, which reports no size.
bool readProcFile(const char *path, QByteArray &text)
{
    const FileDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    text.clear();
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        // A signal interrupted the read before any data came: the same read is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        // The text may hold the part read so far; the caller uses it only when the result is true.
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        text.append(chunk, int(got));
    }
}

// One line of /proc/net/tcp{,6}: "sl local rem st queues timer retransmits uid timeout inode".
struct ProcRow
{
    int family = AF_INET;
    __be32 local[4] = {};
    quint16 localPort = 0;
    __be32 remote[4] = {};
    quint16 remotePort = 0;
    SocketRow socket;
};

bool parseAddress(const QByteArray &field, int family, __be32 words[4], quint16 &port)
{
    const int colon = field.indexOf(':');
    const int hexLength = family == AF_INET ? 8 : 32;
    // The colon must stand right after 8 hex digits for IPv4 or 32 for IPv6, so a field of the
    // other family is rejected.
    if (colon != hexLength)
        return false;
    bool ok = true;
    for (int i = 0; ok && i < hexLength / 8; ++i)
        words[i] = field.mid(8 * i, 8).toUInt(&ok, 16);
    port = ok ? field.mid(colon + 1).toUShort(&ok, 16) : 0;
    return ok;
}

std::optional<ProcRow> parseProcLine(const QByteArray &line, int family)
{
    // simplified() folds the padding between columns into single spaces; without it the split
    // would give empty fields and shift the indexes below.
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 10)
        return std::nullopt;
    ProcRow row;
    row.family = family;
    bool state = false, uid = false, inode = false;
    row.socket.state = fields[3].toInt(&state, 16);
    row.socket.uid = fields[7].toUInt(&uid);
    row.socket.inode = fields[9].toULongLong(&inode);
    // The table's heading line has enough fields to pass the size test and is dropped here,
    // because its words are not addresses or numbers. The state is hexadecimal ("0A" is 10,
    // listening), the uid and inode are decimal.
    if (!parseAddress(fields[1], family, row.local, row.localPort)
        || !parseAddress(fields[2], family, row.remote, row.remotePort) || !state || !uid || !inode)
        return std::nullopt;
    return row;
}

// The same questions as askSockDiag, of both files.
TableAnswer scanProcNet(const Question &question)
{
    QList<ZORSocketOwnerLinux::ProcTable> tables;
    for (const auto &[path, ipv6] :
        { std::pair<const char *, bool> { "/proc/net/tcp", false }, { "/proc/net/tcp6", true } }) {
        QByteArray text;
        // A file that cannot be read is left out, so a system without IPv6 is still answered from
        // the IPv4 table. Only when neither can be read is the answer Unavailable.
        if (readProcFile(path, text))
            tables.append({ text, ipv6 });
    }
    if (tables.isEmpty()) {
        TableAnswer answer;
        answer.why = errnoText("/proc/net/tcp", errno);
        return answer;
    }
    return ZORSocketOwnerLinux::answerInProcNet(tables, question);
}

// readlink() writes no terminating zero, so the text is built from the returned length. A link
// that cannot be read gives an empty string.
QString readLinkText(const QByteArray &path)
{
    char target[4096];
    const ssize_t length = ::readlink(path.constData(), target, sizeof target - 1);
    return length > 0 ? QString::fromLocal8Bit(target, int(length)) : QString();
}

} // namespace

// Walks the netlink messages in the buffer and returns at the first that settles the question: an
// error, or the very socket asked for. Missing is a real answer that find() accepts, while
// Unavailable sends it on to /proc.
TableAnswer ZORSocketOwnerLinux::answerInSockDiag(
    const char *answerBytes, int size, quint32 sequence, const Question &question)
{
    TableAnswer answer;
    int left = size;
    // NLMSG_OK checks that a whole message fits in the bytes left, and NLMSG_NEXT takes its length
    // off them, so the walk stays within size.
    for (auto *header = reinterpret_cast<const nlmsghdr *>(answerBytes); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left)) {
        if (header->nlmsg_seq != sequence)
            continue; // left over from an earlier question
        if (header->nlmsg_type == NLMSG_ERROR) {
            const auto *error = static_cast<const nlmsgerr *>(NLMSG_DATA(header));
            if (header->nlmsg_len < NLMSG_LENGTH(sizeof *error))
                break;
            // The kernel reports errors as negative errno values. ENOENT means it looked and found
            // no such socket; the other codes mean the question itself failed, and keep the answer
            // Unavailable.
            if (error->error == -ENOENT) {
                answer.kind = TableAnswer::Missing;
                return answer;
            }
            answer.why = errnoText("sock_diag", -error->error);
            return answer;
        }
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY
            || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            continue;
        const auto *found = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
        // A connection that is gone is answered with the listener on its port: the
        // answer counts only if it is the socket asked for.
        const int family = found->idiag_family;
        if (found->id.idiag_sport != qToBigEndian(question.sourcePort)
            || found->id.idiag_dport != qToBigEndian(question.destinationPort)
            || (family != AF_INET && family != AF_INET6))
            continue;
        const bool listener = question.destinationAddress == 0 && question.destinationPort == 0;
        const bool asked = listener
            ? found->idiag_state == StateListen
            : sameAddress(family, found->id.idiag_src, question.sourceAddress)
                && sameAddress(family, found->id.idiag_dst, question.destinationAddress);
        if (!asked)
            continue;
        answer.kind = TableAnswer::Found;
        answer.row = { found->idiag_state, found->idiag_uid, found->idiag_inode };
        return answer;
    }
    // Nothing in the buffer was the socket asked for, for example only the listener that stands in
    // for a closed connection.
    answer.kind = TableAnswer::Missing;
    return answer;
}

// A connection is answered by the first row that matches both ends. The listener question reads
// every table to the end instead, because several listeners may share the port and their users
// must be compared.
TableAnswer ZORSocketOwnerLinux::answerInProcNet(
    const QList<ProcTable> &tables, const Question &question)
{
    TableAnswer answer;
    const bool listener = question.destinationAddress == 0 && question.destinationPort == 0;
    bool uidsDiffer = false;
    if (tables.isEmpty()) {
        answer.why = QStringLiteral("no table could be read");
        return answer;
    }
    for (const ProcTable &table : tables) {
        const int family = table.ipv6 ? AF_INET6 : AF_INET;
        for (const QByteArray &line : table.text.split('\n')) {
            const std::optional<ProcRow> row = parseProcLine(line, family);
            if (!row || row->localPort != question.sourcePort)
                continue;
            if (listener) {
                // The listener on the port, bound to the address or to all of them;
                // several (SO_REUSEPORT) share one user.
                if (row->socket.state != StateListen
                    || !(anyAddress(family, row->local)
                        || sameAddress(family, row->local, question.sourceAddress)))
                    continue;
                // With rows of uid 1000, 1000 and 1001, the third differs from the one kept before
                // it and sets the flag; which of them would accept the connection cannot be told,
                // so no owner is named.
                if (answer.kind == TableAnswer::Found && answer.row.uid != row->socket.uid)
                    uidsDiffer = true;
                answer.kind = TableAnswer::Found;
                answer.row = row->socket;
                continue;
            }
            if (row->remotePort == question.destinationPort
                && sameAddress(family, row->local, question.sourceAddress)
                && sameAddress(family, row->remote, question.destinationAddress)) {
                answer.kind = TableAnswer::Found;
                answer.row = row->socket;
                return answer;
            }
        }
    }
    if (uidsDiffer) {
        answer.kind = TableAnswer::Unavailable;
        answer.why = QStringLiteral("listeners of several users share the port");
        return answer;
    }
    // The kind starts as Unavailable, so tables that were read without a match must be turned to
    // Missing; otherwise find() would report an unknown owner instead of a closed connection.
    if (answer.kind != TableAnswer::Found)
        answer.kind = TableAnswer::Missing;
    return answer;
}

ZORSocketOwnerLinux::~ZORSocketOwnerLinux()
{
    if (m_netlink >= 0)
        ::close(m_netlink);
}

QString ZORSocketOwnerLinux::accountText(quint32 uid)
{
    passwd entry {};
    passwd *found = nullptr;
    // Holds the strings that entry points into, so it must live until pw_name has been copied into
    // the result.
    std::vector<char> buffer(16384);
    // getpwuid_r() returns 0 with a null result when the uid has no entry, so both are tested. Uid
    // 1000 named build gives: user "build" (uid 1000); without a name, or on an error, it is just:
    // uid 1000.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QStringLiteral("user \"%1\" (uid %2)")
            .arg(QString::fromLocal8Bit(found->pw_name))
            .arg(uid);
    return QStringLiteral("uid %1").arg(uid);
}

// Asks for the connection's row, asks again for the listener if the row has no inode yet, and then
// compares the uid with this process's. Changes m_netlink and m_sequence without a lock, so calls
// must not overlap.
ZORSocketOwner ZORSocketOwnerLinux::find(const ZORSocketEndpoints &endpoints)
{
    // PLK's end is the source, ours the destination.
    const auto ask = [this](quint32 sourceAddress, quint16 sourcePort, quint32 destinationAddress,
                         quint16 destinationPort) {
        const Question question { sourceAddress, sourcePort, destinationAddress, destinationPort };
        if (m_source == Source::SockDiag) {
            // Opened at the first question and then kept. If it cannot be opened, this question
            // goes to /proc and the next one tries again.
            if (m_netlink < 0)
                m_netlink = ::socket(
                    AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_SOCK_DIAG);
            if (m_netlink >= 0) {
                // Each request has a number of its own, so answerInSockDiag() can pass over an
                // answer that belongs to an earlier one.
                const TableAnswer answer = askSockDiag(m_netlink, ++m_sequence, question);
                if (answer.kind != TableAnswer::Unavailable)
                    return answer;
                // Opened afresh next time: nothing of a failed exchange stays queued.
                ::close(m_netlink);
                m_netlink = -1;
            }
        }
        return scanProcNet(question);
    };
    TableAnswer answer =
        ask(endpoints.peerAddress, endpoints.peerPort, endpoints.localAddress, endpoints.localPort);
    if (answer.kind == TableAnswer::Found && answer.row.inode == 0) {
        if (answer.row.state != StateEstablished)
            answer.kind = TableAnswer::Missing; // closed: its uid reads 0, whoever had it
        else
            // Not accepted yet: whoever holds the listener will accept it.
            answer = ask(endpoints.peerAddress, endpoints.peerPort, 0, 0);
        // The second answer is held to the same rule: a row without an inode has no uid to go by,
        // so it ends as Gone and not as user 0.
        if (answer.kind == TableAnswer::Found && answer.row.inode == 0)
            answer.kind = TableAnswer::Missing;
    }

    ZORSocketOwner owner;
    switch (answer.kind) {
    case TableAnswer::Unavailable:
        // The status keeps its default, Unknown, and the mode decides in judgeOwner().
        owner.why = answer.why;
        return owner;
    case TableAnswer::Missing:
        owner.status = ZORSocketOwner::Status::Gone;
        owner.why = QStringLiteral("no such connection");
        return owner;
    case TableAnswer::Found:
        break;
    }
    // The effective uid is compared, so a process that has changed its user is judged by the one
    // it now runs as.
    const quint32 hostUid = ::geteuid();
    owner.status = answer.row.uid == hostUid ? ZORSocketOwner::Status::SameUser
                                             : ZORSocketOwner::Status::OtherUser;
    // For a connection not accepted yet this is the listener's inode, so describeProcess() then
    // finds a process that holds the listener.
    owner.socketInode = answer.row.inode;
    // The names are only needed for the warning about another user, so the usual case is spared
    // the user database.
    if (owner.status == ZORSocketOwner::Status::OtherUser) {
        owner.peerAccount = accountText(answer.row.uid);
        owner.hostAccount = accountText(hostUid);
    }
    return owner;
}

void ZORSocketOwnerLinux::describeProcess(ZORSocketOwner &owner)
{
    // Nothing to do when the pid is known, and nothing to search for without an inode, as with an
    // Unknown or Gone owner.
    if (owner.pid != 0 || owner.socketInode == 0)
        return;
    // This is how a descriptor's link reads in /proc: inode 12345 gives "socket:[12345]".
    const QString wanted = QStringLiteral("socket:[%1]").arg(owner.socketInode);
    DIR *processes = ::opendir("/proc");
    if (!processes)
        return;
    while (const dirent *process = ::readdir(processes)) {
        char *end = nullptr;
        const long pid = std::strtol(process->d_name, &end, 10);
        // Keeps only names that are a positive number to the last character: "1234" passes, while
        // "self" gives 0 and is skipped.
        if (pid <= 0 || *end)
            continue;
        const QByteArray fdPath = "/proc/" + QByteArray(process->d_name) + "/fd";
        DIR *fds = ::opendir(fdPath.constData());
        if (!fds)
            continue; // another user's process, to an unprivileged host
        bool holds = false;
        while (const dirent *fd = ::readdir(fds)) {
            // Names starting with a dot are the directory's own entries; the others are descriptor
            // numbers, each a link to what it has open.
            if (fd->d_name[0] != '.' && readLinkText(fdPath + '/' + fd->d_name) == wanted) {
                holds = true;
                break;
            }
        }
        ::closedir(fds);
        // The search ends at the first process found. A socket can be held by several, as after a
        // fork, so the pid names one holder and not necessarily the only one.
        if (holds) {
            owner.pid = pid;
            // Stays empty if the link may not be read; the warning then gives the pid alone.
            owner.program = readLinkText("/proc/" + QByteArray(process->d_name) + "/exe");
            break;
        }
    }
    ::closedir(processes);
}

// Uses the default source, netlink with /proc to fall back on. Nothing is opened until the first
// find().
std::unique_ptr<ZORSocketOwnerLookup> ZORSocketOwnerLookup::forThisSystem()
{
    return std::make_unique<ZORSocketOwnerLinux>();
}

#endif
