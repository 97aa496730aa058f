// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORSocketOwnerCheck.h"
#include "ZORSocketOwnerLinux.h"
#include "ZORSocketOwnerWindows.h"

#include "ForeignListener.h"
#include "../WarningCatcher.h"
#include "../faults/UnderWine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#ifdef Q_OS_LINUX
#include <QtEndian>

#include <cerrno>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <unistd.h>
#endif

// The platform's real lookups, against listeners of the test's own and, as root on
// Linux, against a stand-in run as another user.
namespace {

ZORSocketEndpoints endsOf(const QTcpSocket &socket)
{
    return { socket.localAddress().toIPv4Address(), socket.localPort(),
        socket.peerAddress().toIPv4Address(), socket.peerPort() };
}

qint64 ownPid() { return QCoreApplication::applicationPid(); }

// A listener of this process and a connection to it, accepted or not.
struct OwnConnection
{
    OwnConnection(bool dualStack, bool accept)
    {
        if (!server.listen(dualStack ? QHostAddress::Any : QHostAddress::LocalHost, 0))
            return;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (!client.waitForConnected(5000))
            return;
        if (accept && server.waitForNewConnection(5000))
            accepted = server.nextPendingConnection();
        ok = !accept || accepted;
    }
    QTcpServer server;
    QTcpSocket client;
    QTcpSocket *accepted = nullptr;
    bool ok = false;
};

} // namespace

using Status = ZORSocketOwner::Status;
Q_DECLARE_METATYPE(ZORSocketOwner::Status)

class tst_ZORSocketOwner : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sameUser_data();
    void sameUser();
    void gone_data();
    void gone();
    void anotherUser_data();
    void anotherUser();
    void selfConnection();
#ifdef Q_OS_LINUX
    void procNetRows_data();
    void procNetRows();
    void sockDiagAnswers_data();
    void sockDiagAnswers();
#endif
#ifdef Q_OS_WIN
    void tableRowMatching();
    void listenerRowMatching();
    void sharedListenerPort_data();
    void sharedListenerPort();
    void realTables_data();
    void realTables();
    void ownProcessToken();
#endif

private:
    std::unique_ptr<ZORSocketOwnerLookup> lookup(int source) const;
};

// Linux: 0 asks netlink, 1 reads /proc only. Elsewhere the platform's one way.
std::unique_ptr<ZORSocketOwnerLookup> tst_ZORSocketOwner::lookup(int source) const
{
#ifdef Q_OS_LINUX
    return std::make_unique<ZORSocketOwnerLinux>(
        source == 0 ? ZORSocketOwnerLinux::Source::SockDiag : ZORSocketOwnerLinux::Source::ProcNet);
#else
    Q_UNUSED(source)
    return ZORSocketOwnerLookup::forThisSystem();
#endif
}

static void addSources()
{
    QTest::addColumn<int>("source");
#ifdef Q_OS_LINUX
    QTest::newRow("sock_diag") << 0;
    QTest::newRow("/proc/net") << 1;
#else
    QTest::newRow("system") << 0;
#endif
}

void tst_ZORSocketOwner::sameUser_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("dualStack");
    QTest::addColumn<bool>("accept");
#ifdef Q_OS_LINUX
    const QList<int> sources { 0, 1 };
#else
    const QList<int> sources { 0 };
#endif
    for (const int source : sources) {
        const char *name = source ? "/proc/net" : "system";
        for (const bool dualStack : { false, true }) {
            for (const bool accept : { true, false }) {
                QTest::addRow("%s, %s, %s", name, dualStack ? "dual-stack" : "IPv4",
                    accept ? "accepted" : "not accepted yet")
                    << source << dualStack << accept;
            }
        }
    }
}

// A PLK that has not accepted yet is judged by its listener, which holds the
// connection: so is a peer in this very thread, which accepts only when the event
// loop runs again.
void tst_ZORSocketOwner::sameUser()
{
    QFETCH(int, source);
    QFETCH(bool, dualStack);
    QFETCH(bool, accept);
    const OwnConnection connection(dualStack, accept);
    QVERIFY(connection.ok);
    const auto lookup = this->lookup(source);
    ZORSocketOwner owner = lookup->find(endsOf(connection.client));
    if (underWine()) {
        // Wine names no owning process for any connection.
        QCOMPARE(owner.status, Status::Unknown);
        QVERIFY(owner.why.contains("names no process"));
        return;
    }
    QCOMPARE(owner.status, Status::SameUser);
    lookup->describeProcess(owner);
    QCOMPARE(owner.pid, ownPid());
}

void tst_ZORSocketOwner::gone_data() { addSources(); }

// Once PLK has closed its socket the kernel keeps the connection a while, with no
// owner; asked for it, it may name the listener instead. Neither may pass for PLK.
void tst_ZORSocketOwner::gone()
{
    QFETCH(int, source);
    OwnConnection connection(false, true);
    QVERIFY(connection.ok);
    connection.accepted->abort();
    const ZORSocketEndpoints ends = endsOf(connection.client);
    const auto lookup = this->lookup(source);
#ifdef Q_OS_WIN
    if (underWine()) {
        // Wine names no owner for any connection: the lookup does not ask it.
        QCOMPARE(lookup->find(ends).status, Status::Unknown);
        QVERIFY(!ZORSocketOwnerWindows::owningPid(ends)); // the tables, read, hold no such row
        return;
    }
#endif
    QCOMPARE(lookup->find(ends).status, Status::Gone); // the listener is still there
    connection.server.close();
    QCOMPARE(lookup->find(ends).status, Status::Gone);
}

void tst_ZORSocketOwner::anotherUser_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("dualStack");
    QTest::addColumn<int>("acceptDelayMs");
    QTest::newRow("sock_diag, accepted") << 0 << false << 0;
    QTest::newRow("sock_diag, accepts 200 ms late") << 0 << false << 200;
    QTest::newRow("sock_diag, dual-stack") << 0 << true << 0;
    QTest::newRow("/proc/net, accepted") << 1 << false << 0;
    QTest::newRow("/proc/net, accepts 200 ms late") << 1 << false << 200;
    QTest::newRow("/proc/net, dual-stack") << 1 << true << 0;
}

void tst_ZORSocketOwner::anotherUser()
{
    if (!ForeignListener::available())
        QSKIP("a peer of another user is run on Linux only");
    if (!ForeignListener::canRunAsAnotherUser())
        QSKIP("not root: a process of another user cannot be started");
    QFETCH(int, source);
    QFETCH(bool, dualStack);
    QFETCH(int, acceptDelayMs);
    const ForeignListener peer({ true, acceptDelayMs, false, dualStack });
    QVERIFY(peer.port() != 0);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, peer.port());
    QVERIFY(client.waitForConnected(5000));
    const auto lookup = this->lookup(source);

    // Judged at once (still in the listener's queue when the peer accepts late), and
    // again once the peer has surely accepted.
    for (const int waitMs : { 0, acceptDelayMs + 300 }) {
        QTest::qWait(waitMs);
        ZORSocketOwner owner = lookup->find(endsOf(client));
        QCOMPARE(owner.status, Status::OtherUser);
        QVERIFY2(owner.peerAccount.contains("(uid 65534)"), qPrintable(owner.peerAccount));
#ifdef Q_OS_LINUX
        QVERIFY2(owner.hostAccount.contains(QStringLiteral("(uid %1)").arg(::geteuid())),
            qPrintable(owner.hostAccount));
#endif
        lookup->describeProcess(owner);
        QCOMPARE(owner.pid, peer.pid());
        QVERIFY(!owner.program.isEmpty());
    }
}

// Bound to a port and connected to that same port, a socket meets itself on Linux.
void tst_ZORSocketOwner::selfConnection()
{
    QTcpSocket socket;
    QVERIFY(socket.bind(QHostAddress::LocalHost, 0));
    socket.connectToHost(QHostAddress::LocalHost, socket.localPort());
    if (!socket.waitForConnected(3000))
        QSKIP("this system does not let a connection meet itself");
    const ZORSocketEndpoints ends = endsOf(socket);
    QVERIFY(ends.meetsItself());
    int finds = 0;
    struct Counting final : ZORSocketOwnerLookup
    {
        int *finds;
        ZORSocketOwner find(const ZORSocketEndpoints &) override
        {
            ++*finds;
            ZORSocketOwner same;
            same.status = Status::SameUser;
            return same;
        }
    };
    auto counting = std::make_unique<Counting>();
    counting->finds = &finds;
    ZORSocketOwnerCheck check(std::move(counting));
    check.setMode(ZORSocketOwnerCheck::Mode::Off); // the guard is on in every mode
    const WarningCatcher catcher;
    QCOMPARE(check.judge(ends).outcome, ZORSocketOwnerCheck::Outcome::RefusedSelfConnection);
    QCOMPARE(finds, 0);
    QCOMPARE(catcher.warnings().size(), 1);
}

#ifdef Q_OS_WIN

namespace {

// Tables as GetExtendedTcpTable() lays them out, rows given.
template <typename Table, typename Row> QByteArray tableOf(const QList<Row> &rows)
{
    QByteArray bytes(int(offsetof(Table, table) + sizeof(Row) * qMax(1, int(rows.size()))), '\0');
    auto *table = reinterpret_cast<Table *>(bytes.data());
    table->dwNumEntries = DWORD(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        table->table[i] = rows[i];
    return bytes;
}

MIB_TCPROW_OWNER_PID row4(
    DWORD localAddress, DWORD localPort, DWORD remoteAddress, DWORD remotePort, DWORD pid)
{
    MIB_TCPROW_OWNER_PID row {};
    row.dwState = MIB_TCP_STATE_ESTAB;
    row.dwLocalAddr = localAddress;
    row.dwLocalPort = localPort;
    row.dwRemoteAddr = remoteAddress;
    row.dwRemotePort = remotePort;
    row.dwOwningPid = pid;
    return row;
}

MIB_TCP6ROW_OWNER_PID row6(const QByteArray &localAddress, DWORD localPort,
    const QByteArray &remoteAddress, DWORD remotePort, DWORD pid)
{
    MIB_TCP6ROW_OWNER_PID row {};
    row.dwState = MIB_TCP_STATE_ESTAB;
    memcpy(row.ucLocalAddr, localAddress.constData(), 16);
    row.dwLocalPort = localPort;
    memcpy(row.ucRemoteAddr, remoteAddress.constData(), 16);
    row.dwRemotePort = remotePort;
    row.dwOwningPid = pid;
    return row;
}

MIB_TCPROW_OWNER_PID listener4(DWORD address, DWORD port, DWORD pid)
{
    MIB_TCPROW_OWNER_PID row = row4(address, port, 0, 0, pid);
    row.dwState = MIB_TCP_STATE_LISTEN;
    return row;
}

// A lookup that answers one owner, for the check's decision on it.
class FixedLookup final : public ZORSocketOwnerLookup
{
public:
    explicit FixedLookup(ZORSocketOwner owner)
        : m_owner(std::move(owner))
    {
    }
    ZORSocketOwner find(const ZORSocketEndpoints &) override { return m_owner; }

private:
    ZORSocketOwner m_owner;
};

} // namespace

// Ports are in network byte order in the low 16 bits; addresses as they lie in memory.
// The row asked for is PLK's: its local end is our far end.
void tst_ZORSocketOwner::tableRowMatching()
{
    const ZORSocketEndpoints ends { 0x7f000001, 0xC351 /* 50001 */, 0x7f000001, 0x1167 /* 4455 */ };
    const DWORD loopback = 0x0100007f; // 127.0.0.1 in memory order, read on little-endian
    const DWORD plkPort = 0x6711, hostPort = 0x51C3; // network order
    using Table4 = MIB_TCPTABLE_OWNER_PID;
    const QByteArray v4 = tableOf<Table4>(QList<MIB_TCPROW_OWNER_PID> {
        row4(loopback, 0x1167, loopback, 0xC351, 11), // the ports in host order
        row4(loopback, hostPort, loopback, plkPort, 22), // our own end
        row4(loopback, plkPort, loopback, hostPort, 33) });
    QCOMPARE(
        ZORSocketOwnerWindows::owningPidIn(*reinterpret_cast<const Table4 *>(v4.constData()), ends),
        std::optional<quint32>(33));
    const QByteArray decoys =
        tableOf<Table4>(QList<MIB_TCPROW_OWNER_PID> { row4(loopback, 0x1167, loopback, 0xC351, 11),
            row4(loopback, hostPort, loopback, plkPort, 22) });
    QCOMPARE(ZORSocketOwnerWindows::owningPidIn(
                 *reinterpret_cast<const Table4 *>(decoys.constData()), ends),
        std::nullopt);
    // Our own end without PLK's: the connection is up while ours is established (the
    // listener then answers for PLK), and not once PLK has closed its end.
    QVERIFY(ZORSocketOwnerWindows::ownEndEstablishedIn(
        *reinterpret_cast<const Table4 *>(decoys.constData()), ends));
    MIB_TCPROW_OWNER_PID closing = row4(loopback, hostPort, loopback, plkPort, 22);
    closing.dwState = MIB_TCP_STATE_CLOSE_WAIT;
    const QByteArray closed = tableOf<Table4>(
        QList<MIB_TCPROW_OWNER_PID> { closing, row4(loopback, plkPort, loopback, hostPort, 33),
            row4(loopback, 0x1167, loopback, 0xC351, 11) });
    QVERIFY(!ZORSocketOwnerWindows::ownEndEstablishedIn(
        *reinterpret_cast<const Table4 *>(closed.constData()), ends));

    // A dual-stack PLK's connection, in the IPv6 table as ::ffff:127.0.0.1.
    const QByteArray mapped = QByteArray(10, '\0') + QByteArray("\xff\xff\x7f\x00\x00\x01", 6);
    QByteArray ipv6Loopback(16, '\0');
    ipv6Loopback[15] = 1;
    using Table6 = MIB_TCP6TABLE_OWNER_PID;
    const QByteArray v6 = tableOf<Table6>(QList<MIB_TCP6ROW_OWNER_PID> {
        row6(ipv6Loopback, plkPort, ipv6Loopback, hostPort, 55), // ::1, not ours
        row6(mapped, plkPort, mapped, hostPort, 44) });
    QCOMPARE(
        ZORSocketOwnerWindows::owningPidIn(*reinterpret_cast<const Table6 *>(v6.constData()), ends),
        std::optional<quint32>(44));
    QVERIFY(ZORSocketOwnerWindows::ownEndEstablishedIn(
        *reinterpret_cast<const Table6 *>(tableOf<Table6>(
            QList<MIB_TCP6ROW_OWNER_PID> { row6(mapped, hostPort, mapped, plkPort, 66) })
                                              .constData()),
        ends));
}

#endif

#ifdef Q_OS_LINUX
using Linux = ZORSocketOwnerLinux;
Q_DECLARE_METATYPE(Linux::Question)
Q_DECLARE_METATYPE(QList<Linux::ProcTable>)

namespace {

// PLK's end 127.0.0.1:4455, the host's 127.0.0.1:50001, as the lookup asks for them.
const Linux::Question PLKsEnd { 0x7f000001, 4455, 0x7f000001, 50001 };
const Linux::Question PLKsListener { 0x7f000001, 4455, 0, 0 };

// A file of /proc/net as the kernel writes it, addresses in memory order read on
// little-endian: 0100007F is 127.0.0.1, port 1167 is 4455, C351 is 50001.
QByteArray procText(const QList<QByteArray> &rows)
{
    QByteArray text = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when "
                      "retrnsmt   uid  timeout inode\n";
    for (int i = 0; i < rows.size(); ++i)
        text += "   " + QByteArray::number(i) + ": " + rows[i]
            + " 00000000:00000000 00:00000000 00000000\n";
    return text;
}

// Only the columns read: local, remote, state, then uid and inode.
QByteArray procRow(const char *local, const char *remote, const char *state, int uid, int inode)
{
    return QByteArray(local) + ' ' + remote + ' ' + state + " 00000000:00000000 00:00000000 "
        + "00000000 " + QByteArray::number(uid) + " 0 " + QByteArray::number(inode);
}

} // namespace

void tst_ZORSocketOwner::procNetRows_data()
{
    QTest::addColumn<QList<Linux::ProcTable>>("tables");
    QTest::addColumn<Linux::Question>("question");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("state"); // of the row found
    QTest::addColumn<int>("inode");

    const QByteArray listener = procRow("00000000:1167", "00000000:0000", "0A", 1000, 111);
    // An earlier connection from the host's port 49999, closed: TIME_WAIT, uid 0, no inode.
    const QByteArray remnant = procRow("0100007F:1167", "0100007F:C34F", "06", 0, 0);
    const QByteArray live = procRow("0100007F:1167", "0100007F:C351", "01", 1000, 222);
    const QByteArray hostsEnd = procRow("0100007F:C351", "0100007F:1167", "01", 1000, 333);
    const Linux::ProcTable noRows6 { procText({}), true };

    QTest::newRow("live connection behind a TIME_WAIT remnant on PLK's port")
        << QList<Linux::ProcTable> { { procText({ remnant, listener, hostsEnd, live }), false },
               noRows6 }
        << PLKsEnd << int(Linux::TableAnswer::Found) << 1 << 222;
    QTest::newRow("only the remnant and the listener: gone")
        << QList<Linux::ProcTable> { { procText({ remnant, listener, hostsEnd }), false }, noRows6 }
        << PLKsEnd << int(Linux::TableAnswer::Missing) << 0 << 0;
    QTest::newRow("the listener of the port")
        << QList<Linux::ProcTable> { { procText({ remnant, live, listener }), false }, noRows6 }
        << PLKsListener << int(Linux::TableAnswer::Found) << 10 << 111;
    // A dual-stack PLK: its IPv4 connections are rows of tcp6, as ::ffff:127.0.0.1.
    QTest::newRow("dual-stack connection in tcp6")
        << QList<Linux::ProcTable> { { procText({}), false },
               { procText({ procRow("0000000000000000FFFF00000100007F:1167",
                                "0000000000000000FFFF00000100007F:C34F", "06", 0, 0),
                     procRow("0000000000000000FFFF00000100007F:1167",
                         "0000000000000000FFFF00000100007F:C351", "01", 1000, 444) }),
                   true } }
        << PLKsEnd << int(Linux::TableAnswer::Found) << 1 << 444;
    QTest::newRow("no file readable")
        << QList<Linux::ProcTable> {} << PLKsEnd << int(Linux::TableAnswer::Unavailable) << 0 << 0;
}

void tst_ZORSocketOwner::procNetRows()
{
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        QSKIP("the tables' addresses are written for a little-endian machine");
    QFETCH(QList<Linux::ProcTable>, tables);
    QFETCH(Linux::Question, question);
    const Linux::TableAnswer answer = Linux::answerInProcNet(tables, question);
    QTEST(int(answer.kind), "kind");
    QTEST(answer.row.state, "state");
    QTEST(int(answer.row.inode), "inode");
}

namespace {

// One message of sock_diag's answer: a socket, or with `error` set an error.
QByteArray diagMessage(quint32 sequence, const Linux::Question &socket, int state, quint32 uid,
    quint32 inode, int error = 0)
{
    if (error != 0) {
        struct
        {
            nlmsghdr header;
            nlmsgerr error;
        } message {};
        message.header.nlmsg_len = NLMSG_LENGTH(sizeof message.error);
        message.header.nlmsg_type = NLMSG_ERROR;
        message.header.nlmsg_seq = sequence;
        message.error.error = -error;
        return QByteArray(reinterpret_cast<const char *>(&message), sizeof message);
    }
    struct
    {
        nlmsghdr header;
        inet_diag_msg socket;
    } message {};
    message.header.nlmsg_len = NLMSG_LENGTH(sizeof message.socket);
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_seq = sequence;
    message.socket.idiag_family = AF_INET;
    message.socket.idiag_state = quint8(state);
    message.socket.id.idiag_sport = qToBigEndian(socket.sourcePort);
    message.socket.id.idiag_dport = qToBigEndian(socket.destinationPort);
    message.socket.id.idiag_src[0] = qToBigEndian(socket.sourceAddress);
    message.socket.id.idiag_dst[0] = qToBigEndian(socket.destinationAddress);
    message.socket.idiag_uid = uid;
    message.socket.idiag_inode = inode;
    return QByteArray(reinterpret_cast<const char *>(&message), sizeof message);
}

} // namespace

void tst_ZORSocketOwner::sockDiagAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<Linux::Question>("question");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("inode");

    constexpr quint32 Asked = 7;
    QTest::newRow("the connection asked") << diagMessage(Asked, PLKsEnd, 1, 1000, 222) << PLKsEnd
                                          << int(Linux::TableAnswer::Found) << 222;
    // Asked for a connection that is gone, the kernel names the listener on its port.
    QTest::newRow("the listener in place of a gone connection")
        << diagMessage(Asked, PLKsListener, 10, 1000, 111) << PLKsEnd
        << int(Linux::TableAnswer::Missing) << 0;
    QTest::newRow("the listener asked") << diagMessage(Asked, PLKsListener, 10, 1000, 111)
                                        << PLKsListener << int(Linux::TableAnswer::Found) << 111;
    QTest::newRow("an earlier question's answer, then this one's")
        << diagMessage(Asked - 1, PLKsEnd, 1, 0, 999) + diagMessage(Asked, PLKsEnd, 1, 1000, 222)
        << PLKsEnd << int(Linux::TableAnswer::Found) << 222;
    QTest::newRow("no such socket") << diagMessage(Asked, {}, 0, 0, 0, ENOENT) << PLKsEnd
                                    << int(Linux::TableAnswer::Missing) << 0;
    QTest::newRow("not allowed") << diagMessage(Asked, {}, 0, 0, 0, EPERM) << PLKsEnd
                                 << int(Linux::TableAnswer::Unavailable) << 0;
}

void tst_ZORSocketOwner::sockDiagAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(Linux::Question, question);
    const Linux::TableAnswer found =
        Linux::answerInSockDiag(answer.constData(), int(answer.size()), 7, question);
    QTEST(int(found.kind), "kind");
    QTEST(int(found.row.inode), "inode");
}
#endif

#ifdef Q_OS_WIN
// Every listener on PLK's port counts, bound to its address or to any, each process
// once; the IPv6 table holds a dual-stack one.
void tst_ZORSocketOwner::listenerRowMatching()
{
    const ZORSocketEndpoints ends { 0x7f000001, 0xC351, 0x7f000001, 0x1167 /* 4455 */ };
    const DWORD loopback = 0x0100007f, otherLoopback = 0x0200007f; // 127.0.0.2
    const DWORD plkPort = 0x6711, otherPort = 0x6811;
    using Table4 = MIB_TCPTABLE_OWNER_PID;
    const QByteArray v4 = tableOf<Table4>(QList<MIB_TCPROW_OWNER_PID> {
        listener4(loopback, otherPort, 10), // another port
        listener4(otherLoopback, plkPort, 11), // another address
        listener4(loopback, 0x1167, 12), // the port in host order
        listener4(loopback, plkPort, 21),
        listener4(0, plkPort, 22), // any address
        listener4(loopback, plkPort, 21) }); // a second socket of the same process
    std::vector<quint32> pids;
    ZORSocketOwnerWindows::addListenerPidsIn(*reinterpret_cast<const Table4 *>(v4.constData()), ends, pids);
    QCOMPARE(pids, (std::vector<quint32> { 21, 22 }));

    MIB_TCP6ROW_OWNER_PID anyListener = row6(QByteArray(16, '\0'), plkPort, QByteArray(16, '\0'), 0, 22);
    anyListener.dwState = MIB_TCP_STATE_LISTEN;
    MIB_TCP6ROW_OWNER_PID otherListener = anyListener;
    otherListener.dwOwningPid = 33;
    QByteArray ipv6Loopback(16, '\0');
    ipv6Loopback[15] = 1;
    MIB_TCP6ROW_OWNER_PID loopback6 = row6(ipv6Loopback, plkPort, QByteArray(16, '\0'), 0, 44);
    loopback6.dwState = MIB_TCP_STATE_LISTEN; // ::1 is not 127.0.0.1
    using Table6 = MIB_TCP6TABLE_OWNER_PID;
    const QByteArray v6 = tableOf<Table6>(
        QList<MIB_TCP6ROW_OWNER_PID> { anyListener, loopback6, otherListener });
    ZORSocketOwnerWindows::addListenerPidsIn(*reinterpret_cast<const Table6 *>(v6.constData()), ends, pids);
    QCOMPARE(pids, (std::vector<quint32> { 21, 22, 33 }));
}

void tst_ZORSocketOwner::sharedListenerPort_data()
{
    // Each listener's owner: "same", "unknown", or the name of another user.
    QTest::addColumn<QStringList>("owners");
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("account"); // the owner's account, for a known one

    QTest::newRow("one listener of this user") << QStringList { "same" } << Status::SameUser
                                               << "user \"designer\"";
    QTest::newRow("one of another user") << QStringList { "guest" } << Status::OtherUser
                                         << "user \"guest\"";
    QTest::newRow("two processes of this user")
        << QStringList { "same", "same" } << Status::SameUser << "user \"designer\"";
    QTest::newRow("two of one other user")
        << QStringList { "guest", "guest" } << Status::OtherUser << "user \"guest\"";
    // Whichever accepts the connection is PLK's end: the first found decides nothing.
    QTest::newRow("this user first, another next")
        << QStringList { "same", "guest" } << Status::Unknown << QString();
    QTest::newRow("another user first, this one next")
        << QStringList { "guest", "same" } << Status::Unknown << QString();
    QTest::newRow("two other users")
        << QStringList { "guest", "intruder" } << Status::Unknown << QString();
    QTest::newRow("one of them unknown")
        << QStringList { "same", "unknown" } << Status::Unknown << QString();
}

void tst_ZORSocketOwner::sharedListenerPort()
{
    QFETCH(QStringList, owners);
    QFETCH(Status, status);
    QFETCH(QString, account);

    std::vector<quint32> pids;
    for (int i = 0; i < owners.size(); ++i)
        pids.push_back(quint32(100 + 4 * i));
    const auto ownerOf = [&](quint32 pid) {
        const QString who = owners.at(int(pid - 100) / 4);
        if (who == QLatin1String("unknown"))
            return ZORSocketOwner::unknown(QStringLiteral("OpenProcess failed with error 5"));
        ZORSocketOwner owner;
        owner.pid = pid;
        owner.status = who == QLatin1String("same") ? Status::SameUser : Status::OtherUser;
        owner.hostAccount = QStringLiteral("user \"designer\"");
        owner.peerAccount = who == QLatin1String("same") ? owner.hostAccount
                                                         : QStringLiteral("user \"%1\"").arg(who);
        return owner;
    };
    const ZORSocketOwner owner = ZORSocketOwnerWindows::ownerOfListeners(pids, ownerOf);
    QCOMPARE(owner.status, status);
    if (status != Status::Unknown) {
        QCOMPARE(owner.peerAccount, account);
        return;
    }
    QVERIFY(!owner.why.isEmpty());

    // So the default mode accepts such a peer with a warning, and RequireSameUser refuses.
    ZORSocketOwnerCheck check(std::make_unique<FixedLookup>(owner));
    const WarningCatcher catcher;
    const ZORSocketEndpoints ends { 0x7f000001, 50001, 0x7f000001, 4455 };
    QCOMPARE(check.judge(ends).outcome, ZORSocketOwnerCheck::Outcome::AcceptedUnknownOwner);
    check.setMode(ZORSocketOwnerCheck::Mode::RequireSameUser);
    QCOMPARE(check.judge(ends).outcome, ZORSocketOwnerCheck::Outcome::RefusedUnknownOwner);
    QCOMPARE(catcher.warnings().size(), 2);
}

void tst_ZORSocketOwner::realTables_data()
{
    QTest::addColumn<bool>("dualStack");
    QTest::newRow("IPv4 listener") << false;
    QTest::newRow("dual-stack listener") << true;
}

// The rows of the system's own tables are found. Wine names PID 0 for every one, so
// there the owner is unknown, which the default mode accepts with a warning.
void tst_ZORSocketOwner::realTables()
{
    QFETCH(bool, dualStack);
    const OwnConnection connection(dualStack, true);
    QVERIFY(connection.ok);
    const ZORSocketEndpoints ends = endsOf(connection.client);
    const std::optional<quint32> pid = ZORSocketOwnerWindows::owningPid(ends);
    QVERIFY(pid);
    const ZORSocketOwner owner = ZORSocketOwnerWindows().find(ends);
    if (underWine()) {
        QCOMPARE(*pid, 0u);
        QCOMPARE(owner.status, Status::Unknown);
        ZORSocketOwnerCheck check(ZORSocketOwnerLookup::forThisSystem());
        const WarningCatcher catcher;
        QCOMPARE(check.judge(ends).outcome, ZORSocketOwnerCheck::Outcome::AcceptedUnknownOwner);
        check.setMode(ZORSocketOwnerCheck::Mode::RequireSameUser);
        QCOMPARE(check.judge(ends).outcome, ZORSocketOwnerCheck::Outcome::RefusedUnknownOwner);
        QCOMPARE(catcher.warnings().size(), 2);
        return;
    }
    QCOMPARE(qint64(*pid), ownPid());
    QCOMPARE(owner.status, Status::SameUser);
}

// The token comparison, against this very process.
void tst_ZORSocketOwner::ownProcessToken()
{
    const ZORSocketOwner own = ZORSocketOwnerWindows::ownerOfProcess(quint32(ownPid()));
    QCOMPARE(own.status, Status::SameUser);
    QVERIFY(!own.hostAccount.isEmpty());
    QCOMPARE(own.peerAccount, own.hostAccount);
    QVERIFY2(own.peerAccount.contains("(S-1-"), qPrintable(own.peerAccount));
    QCOMPARE(QFileInfo(own.program).fileName().toLower(), QStringLiteral("tst_zorsocketowner.exe"));

    bool askedAgain = false;
    const ZORSocketOwner changed = ZORSocketOwnerWindows::ownerOfProcess(quint32(ownPid()), [&] {
        askedAgain = true;
        return false;
    });
    QVERIFY(askedAgain);
    QCOMPARE(changed.status, Status::Unknown);

    // No such process: multiples of 4 are the PIDs Windows gives; this one is never given.
    QCOMPARE(ZORSocketOwnerWindows::ownerOfProcess(0xfffffff1u).status, Status::Unknown);
}

#endif

QTEST_GUILESS_MAIN(tst_ZORSocketOwner)
#include "tst_zorsocketowner.moc"
