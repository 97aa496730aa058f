// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The soak: reconnect-host, the README's reconnecting host, against plk-peer --chaos,
// which converses with it under faults drawn from a seed and checks it from PLK's
// side. The host must pass every check, end when told, and keep its memory and open
// sockets flat. The seed is printed with the one command that runs it again; the
// environment chooses it and the time: ZOR4_SOAK_SEED, ZOR4_SOAK_SECONDS (default 30).

#include "PeerProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

namespace {

const QString PeerPath = QStringLiteral(PLK_PEER_PATH);
const QString HostPath = QStringLiteral(RECONNECT_HOST_PATH);

#ifdef Q_OS_LINUX
// Resident memory and open sockets of another process, from /proc.
struct Usage
{
    qint64 residentKiB = -1;
    int sockets = -1;
};

Usage usageOf(qint64 pid)
{
    Usage usage;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                usage.residentKiB = line.mid(6).trimmed().split(' ').value(0).toLongLong();
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    const QStringList entries = QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot);
    if (!entries.isEmpty()) {
        usage.sockets = 0;
        for (const QString &fd : entries)
            usage.sockets += QFile::symLinkTarget(fds + QLatin1Char('/') + fd)
                                 .contains(QLatin1String("socket:"));
    }
    return usage;
}

bool underAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}
#endif

} // namespace

class tst_soak : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hostSurvivesChaos();
};

void tst_soak::hostSurvivesChaos()
{
    bool ok = false;
    quint64 seed = qEnvironmentVariable("ZOR4_SOAK_SEED").toULongLong(&ok);
    if (!ok)
        seed = QRandomGenerator::system()->generate();
    int seconds = qEnvironmentVariableIntValue("ZOR4_SOAK_SECONDS", &ok);
    if (!ok || seconds < 5)
        seconds = 30;
    const QString replay = QStringLiteral("ZOR4_SOAK_SEED=%1 ZOR4_SOAK_SECONDS=%2 %3")
                               .arg(seed)
                               .arg(seconds)
                               .arg(QCoreApplication::applicationFilePath());
    qInfo("soak seed %llu for %d s; run it again with: %s", seed, seconds, qPrintable(replay));

    QProcess peer;
    const quint16 port = PeerProcess::startPeer(peer, PeerPath,
        { QStringLiteral("--chaos"), QString::number(seed), QStringLiteral("--duration"),
            QString::number(seconds) });
    QVERIFY(port != 0);
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A small quarantine, or freed chunks count as resident under AddressSanitizer.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
        env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=16"));
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(HostPath, { QString::number(port), QStringLiteral("soak") });
    QVERIFY(host.waitForStarted(PeerProcess::TimeoutMs));

#ifdef Q_OS_LINUX
    // The most of each figure over a window after the start and one before the end, so
    // that a moment between two connections counts for neither.
    Usage early, late;
    QElapsedTimer clock;
    clock.start();
    const qint64 total = seconds * 1000;
    while (clock.elapsed() < total - 1000 && host.state() == QProcess::Running) {
        QTest::qWait(200);
        const qint64 at = clock.elapsed();
        Usage *window = at > total / 5 && at < total * 2 / 5 ? &early
            : at > total * 7 / 10 && at < total - 1000       ? &late
                                                             : nullptr;
        if (!window)
            continue;
        const Usage now = usageOf(host.processId());
        window->residentKiB = qMax(window->residentKiB, now.residentKiB);
        window->sockets = qMax(window->sockets, now.sockets);
    }
#endif
    // Both at once: the peer's transcript after the quit belongs to the story, and a
    // peer whose output went unread would stop at its next line.
    const bool ended =
        PeerProcess::finishAll({ &host, &peer }, seconds * 1000 + PeerProcess::TimeoutMs);
    const QByteArray peerOut = peer.readAllStandardOutput();
    const QByteArray hostOut = host.readAllStandardOutput();
    QByteArray endLine;
    for (const QByteArray &line : peerOut.split('\n'))
        if (line.contains("chaos passed") || line.contains("chaos FAILED"))
            endLine = line;
    QByteArray failures;
    for (const QByteArray &line : peerOut.split('\n'))
        if (line.contains("HOST FAILURE") || line.contains("faults for connection"))
            failures += line + '\n';
    const QString all = QStringLiteral("seed %1; run it again with: %2\n").arg(seed).arg(replay)
        + QString::fromUtf8(failures) + QStringLiteral("--- host:\n")
        + QString::fromUtf8(hostOut.right(4000)) + QStringLiteral("--- end: ")
        + QString::fromUtf8(endLine);
    qInfo("%s", endLine.constData());
    if (!ended) // QtTest cuts a failure's message short: the whole transcript first
        qInfo("%s\n--- plk-peer:\n%s", qPrintable(all), peerOut.right(20000).constData());
    QVERIFY2(ended, qPrintable(all));
    QVERIFY2(peer.exitCode() == 0 && endLine.contains("chaos passed"), qPrintable(all));
    QVERIFY2(host.exitCode() == 0, qPrintable(all));

#ifdef Q_OS_LINUX
    qInfo("host usage: %lld KiB resident and %d sockets early on, %lld KiB and %d sockets "
          "before the end",
        early.residentKiB, early.sockets, late.residentKiB, late.sockets);
    QVERIFY2(early.residentKiB > 0 && late.residentKiB > 0, qPrintable(all));
    const qint64 boundKiB = underAddressSanitizer() ? 48 << 10 : 8 << 10;
    QVERIFY2(late.residentKiB - early.residentKiB < boundKiB, qPrintable(all));
    QVERIFY2(late.sockets <= early.sockets, qPrintable(all));
#else
    qInfo("no /proc here: the host's memory and sockets are not measured");
#endif
}

QTEST_GUILESS_MAIN(tst_soak)
#include "tst_soak.moc"
