// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "SelfTestChecks.h"

#include "LinkLog.h"
#include "ZORSocketOwnerCheck.h"

#include <ZOR4Socket/ZOR4Socket.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QMetaEnum>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

namespace {

using Verdict = SelfTestReport::Verdict;
using Failure = ZORPLKChatClient::ConnectFailure;
using Status = ZORSocketOwner::Status;

// A refused connect that takes longer had its SYN sent again (Windows waits about
// two seconds by default before it gives up).
constexpr qint64 RefusedAtOnceMs = 1000;
// connectToPLK() makes no connection itself; a generous bound for a loaded machine.
constexpr qint64 ReturnsAtOnceMs = 250;
// Bounds each wait for an outcome: an event loop, a socket connect, or the start and the end of
// the peer process.
constexpr int WaitMs = 10000;

// Keeps one decimal, so 1234567 ns reads as 1.2.
QString milliseconds(qint64 nanoseconds) { return QString::number(nanoseconds / 1e6, 'f', 1); }

// One client object serves the whole process, so a check must disconnect its handlers and stop the
// link before it returns, or the next check would meet its leftovers.
ZORPLKChatClient &link() { return ZORPLKChatClient::GetInstance(); }

QString failureName(Failure failure)
{
    return QString::fromLatin1(QMetaEnum::fromType<Failure>().valueToKey(int(failure)));
}

QString statusName(Status status)
{
    switch (status) {
    case Status::SameUser:
        return QStringLiteral("same user");
    case Status::OtherUser:
        return QStringLiteral("another user");
    case Status::Unknown:
        return QStringLiteral("unknown");
    case Status::Gone:
        // Leaves the switch for the return below, which gives the function a result on every path.
        // With no default label, a compiler can warn when a new status is not handled.
        break;
    }
    return QStringLiteral("gone");
}

// A port that refuses connections: listened on, then closed.
quint16 refusingPort()
{
    QTcpServer server;
    // Port 0 lets the system choose a free port. A return of 0 tells the caller that listening
    // failed.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    // Read before close(), since a server that does not listen reports port 0.
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// This side comes first, then the far side. The socket must be connected, because the addresses
// and ports are read from it at this moment.
ZORSocketEndpoints endsOf(const QTcpSocket &socket)
{
    return { socket.localAddress().toIPv4Address(), socket.localPort(),
        socket.peerAddress().toIPv4Address(), socket.peerPort() };
}

// The owner of the far end, as the system's lookup and the library's check see it.
struct OwnerFinding
{
    ZORSocketOwner owner;
    // Means something only when error is empty; a finding without a connection keeps this default,
    // so callers test error first.
    ZORSocketOwnerCheck::Outcome outcome = ZORSocketOwnerCheck::Outcome::Accepted;
    QString error; // the connection could not be made
};

OwnerFinding findOwner(quint16 port)
{
    OwnerFinding finding;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(WaitMs)) {
        finding.error = socket.errorString();
        return finding;
    }
    // The same two ends go to the plain lookup, which supplies the details for the report, and to
    // the peer check, which supplies the verdict. The socket stays open until both are done, so
    // that the connection they ask about still exists.
    const ZORSocketEndpoints ends = endsOf(socket);
    std::unique_ptr<ZORSocketOwnerLookup> lookup = ZORSocketOwnerLookup::forThisSystem();
    finding.owner = lookup->find(ends);
    lookup->describeProcess(finding.owner);
    // The check gets a lookup object of its own, as the first one is still held here.
    ZORSocketOwnerCheck check(ZORSocketOwnerLookup::forThisSystem());
    finding.outcome = check.judge(ends).outcome;
    socket.abort();
    return finding;
}

QString describe(const OwnerFinding &finding)
{
    const ZORSocketOwner &owner = finding.owner;
    QString text = QStringLiteral("owner %1, pid %2").arg(statusName(owner.status)).arg(owner.pid);
    if (!owner.program.isEmpty())
        text += QStringLiteral(" (%1)").arg(owner.program);
    if (!owner.peerAccount.isEmpty() || !owner.hostAccount.isEmpty())
        text += QStringLiteral(", its user %1, this user %2").arg(owner.peerAccount, owner.hostAccount);
    if (!owner.why.isEmpty())
        text += QStringLiteral(", why: %1").arg(owner.why);
    // An owner that could not be determined may still be let in by the check, so both outcomes
    // count as accepted in the text.
    const bool accepted = finding.outcome == ZORSocketOwnerCheck::Outcome::Accepted
        || finding.outcome == ZORSocketOwnerCheck::Outcome::AcceptedUnknownOwner;
    return text + (accepted ? QStringLiteral("; the peer check accepts it")
                            : QStringLiteral("; the peer check refuses it"));
}

} // namespace

SelfTestChecks::SelfTestChecks(SelfTestReport &report, QString plkPeerPath)
    : m_report(report)
    , m_plkPeerPath(std::move(plkPeerPath))
{
}

void SelfTestChecks::refusedConnect()
{
    const quint16 port = refusingPort();
    if (port == 0) {
        m_report.add(QStringLiteral("refused connect"), Verdict::Failed,
            QStringLiteral("cannot listen on 127.0.0.1"));
        return;
    }
    // Created before the connect, so that the messages logged during the attempt are there for the
    // second verdict below.
    const LinkLog log;
    std::optional<Failure> failure;
    qint64 failedNs = -1;
    QEventLoop loop;
    QElapsedTimer clock;
    const QMetaObject::Connection failed =
        QObject::connect(&link(), &ZORPLKChatClient::connectFailed, &loop, [&](Failure reason) {
            failure = reason;
            failedNs = clock.nsecsElapsed();
            loop.quit();
        });
    // Ends the wait when no signal comes. With the loop as its context, the timer cannot fire
    // after the loop is gone.
    QTimer::singleShot(WaitMs, &loop, &QEventLoop::quit);
    clock.start();
    link().connectToPLK(port);
    // The failure may be reported inside connectToPLK(). A quit() before exec() has no effect, so
    // entering the loop then would wait out the full 10 seconds.
    if (!failure)
        loop.exec();
    // Disconnected before stop(), so that a signal raised by stopping cannot change the result or
    // reach these local variables later.
    QObject::disconnect(failed);
    link().stop();

    const QString check = QStringLiteral("refused connect");
    if (!failure)
        m_report.add(check, Verdict::Failed, QStringLiteral("no outcome within %1 ms").arg(WaitMs));
    else if (*failure != Failure::Refused)
        m_report.add(check, Verdict::Failed,
            QStringLiteral("failed as %1 after %2 ms").arg(failureName(*failure), milliseconds(failedNs)));
    else
        m_report.add(check, failedNs < RefusedAtOnceMs * 1000000 ? Verdict::Passed : Verdict::Failed,
            QStringLiteral("refused after %1 ms, at most %2 ms expected")
                .arg(milliseconds(failedNs))
                .arg(RefusedAtOnceMs));

    const QString rto = QStringLiteral("initial-RTO setting");
#ifdef Q_OS_WIN
    // Joins the first message of each kind, so the text is empty only when neither was logged and
    // otherwise serves as the failure detail.
    const QString refusal = log.find(QStringLiteral("SYN retransmissions stay on"))
                                + log.find(QStringLiteral("no bound socket before connecting"));
    if (log.messages().isEmpty()) // a library built without logging cannot tell
        m_report.add(rto, Verdict::Failed, QStringLiteral("the link log said nothing"));
    else if (refusal.isEmpty())
        m_report.add(rto, Verdict::Passed,
            QStringLiteral("SIO_TCP_INITIAL_RTO took: no SYN retransmissions"));
    else
        m_report.add(rto, Verdict::Failed, refusal);
#else
    m_report.add(rto, Verdict::NotArranged,
        QStringLiteral("Windows only; elsewhere a refused loopback connect fails at once"));
#endif
}

void SelfTestChecks::nonBlockingConnect()
{
    const QString check = QStringLiteral("non-blocking connect");
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        m_report.add(check, Verdict::Failed, QStringLiteral("cannot listen on 127.0.0.1"));
        return;
    }
    // Three states: unset while nothing was reported, true once the link is up, false after a
    // failure.
    std::optional<bool> up;
    qint64 upNs = -1;
    QEventLoop loop;
    QElapsedTimer clock;
    const QMetaObject::Connection changed = QObject::connect(
        &link(), &ZORPLKChatClient::connectChanged, &loop, [&](bool connected) {
            up = connected;
            upNs = clock.nsecsElapsed();
            loop.quit();
        });
    const QMetaObject::Connection failed =
        QObject::connect(&link(), &ZORPLKChatClient::connectFailed, &loop, [&] {
            up = false;
            loop.quit();
        });
    QTimer::singleShot(WaitMs, &loop, &QEventLoop::quit);
    clock.start();
    link().connectToPLK(server.serverPort());
    const qint64 callNs = clock.nsecsElapsed();
    // Taken right after the call and before the loop runs, since this is the only point where a
    // report from inside the call can be told from a later one.
    const bool upInsideTheCall = up.has_value();
    if (!up)
        loop.exec();
    // Both go before stop(), because a connectChanged(false) from stopping would overwrite the
    // result.
    QObject::disconnect(changed);
    QObject::disconnect(failed);
    link().stop();

    const QString detail =
        QStringLiteral("the call returned after %1 ms (at most %2 ms expected), the link came up "
                       "after %3 ms")
            .arg(milliseconds(callNs))
            .arg(ReturnsAtOnceMs)
            .arg(milliseconds(upNs));
    // Needs a quick return, no report during the call, and a link that came up. A call of 0.3 ms
    // followed by a signal in the loop passes; no signal within the wait leaves the value unset,
    // which counts as false.
    const bool passed =
        callNs < ReturnsAtOnceMs * 1000000 && !upInsideTheCall && up.value_or(false);
    m_report.add(check, passed ? Verdict::Passed : Verdict::Failed,
        upInsideTheCall ? detail + QStringLiteral(", reported inside the call") : detail);
}

void SelfTestChecks::sameUserPlk()
{
    const QString check = QStringLiteral("peer check, PLK of this user");
    QProcess plk;
    // Error output is merged in, so that a peer that fails to start explains itself in the report.
    plk.setProcessChannelMode(QProcess::MergedChannels);
    plk.start(m_plkPeerPath, { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--once") });
    QByteArray out;
    quint16 port = 0;
    const QRegularExpression listening(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)"));
    QElapsedTimer clock;
    clock.start();
    // The output may arrive in pieces, so it is gathered and searched again each time. No match
    // gives an empty capture, which converts to 0 and keeps the loop going until the peer exits or
    // the time is up.
    while (port == 0 && clock.elapsed() < WaitMs && plk.state() != QProcess::NotRunning) {
        plk.waitForReadyRead(100);
        out += plk.readAll();
        port = quint16(listening.match(QString::fromUtf8(out)).captured(1).toUInt());
    }
    if (port == 0) {
        m_report.add(check, Verdict::Failed,
            QStringLiteral("%1 did not start listening: %2")
                .arg(m_plkPeerPath, QString::fromUtf8(out).trimmed()));
        // The process is ended and waited for here, so that the QProcess is not destroyed while
        // its program runs.
        plk.kill();
        plk.waitForFinished();
        return;
    }
    // Read while the peer runs, because processId() gives 0 once it has ended.
    const qint64 plkPid = plk.processId();
    const OwnerFinding finding = findOwner(port);
    plk.waitForFinished(WaitMs);
    if (plk.state() != QProcess::NotRunning) {
        plk.kill();
        plk.waitForFinished();
    }
    if (!finding.error.isEmpty()) {
        m_report.add(check, Verdict::Failed, QStringLiteral("cannot connect: %1").arg(finding.error));
        return;
    }
    // The same user is not enough: the pid must match too, which shows that the lookup found this
    // very process and not another program of the same user.
    const bool passed = finding.owner.status == Status::SameUser && finding.owner.pid == plkPid;
    m_report.add(check, passed ? Verdict::Passed : Verdict::Failed,
        QStringLiteral("plk-peer's pid %1; %2").arg(plkPid).arg(describe(finding)));
}

void SelfTestChecks::arrangedPlk(
    const QString &check, quint16 port, Status expected, const QString &howToArrange)
{
    // Port 0 means that nobody set up such a peer, so the check reports how to arrange one instead
    // of failing.
    if (port == 0) {
        m_report.add(check, Verdict::NotArranged, howToArrange);
        return;
    }
    const OwnerFinding finding = findOwner(port);
    if (!finding.error.isEmpty()) {
        m_report.add(check, Verdict::Failed,
            QStringLiteral("cannot connect to port %1: %2").arg(port).arg(finding.error));
        return;
    }
    // Only the owner's status decides the verdict; what the peer check says about the connection
    // appears in the detail text.
    m_report.add(check, finding.owner.status == expected ? Verdict::Passed : Verdict::Failed,
        QStringLiteral("port %1, %2 expected; %3").arg(port).arg(statusName(expected), describe(finding)));
}
