// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef PEERPROCESS_H
#define PEERPROCESS_H

// Helpers of the end-to-end tests that run plk-peer and hosts as processes.

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTest>

namespace PeerProcess {

constexpr int TimeoutMs = 60000; // generous: sanitizer builds on shared machines

// The port of plk-peer's first line, readable or JSON; 0 for any other line.
inline quint16 portOf(const QByteArray &firstLine)
{
    const QByteArray first = firstLine.trimmed();
    if (first.startsWith('{'))
        return quint16(
            QJsonDocument::fromJson(first).object().value(QStringLiteral("port")).toInt());
    const auto match = QRegularExpression(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"))
                           .match(QString::fromUtf8(first));
    return match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
}

// Starts plk-peer and reads its port from the first line.
inline quint16 startPeer(QProcess &peer, const QString &path, const QStringList &args)
{
    peer.setProcessChannelMode(QProcess::SeparateChannels);
    peer.start(path, args);
    if (!peer.waitForStarted(TimeoutMs))
        return 0;
    QElapsedTimer clock;
    clock.start();
    while (!peer.canReadLine() && clock.elapsed() < TimeoutMs && peer.state() == QProcess::Running)
        peer.waitForReadyRead(1000);
    return portOf(peer.readLine());
}

// The whole of what a process wrote to a file, the first line included.
inline QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starts plk-peer writing its standard output and error to files rather than to pipes,
// and reads its port from the first line of the output file.
//
// For the tests that wait on several processes without an event loop: Qt 6's pipe
// reader, under Wine, has been seen to lose all that a process wrote after its first
// line there, and a file loses nothing. The port line stays in the file.
inline quint16 startPeerWritingTo(QProcess &peer, const QString &path, const QStringList &args,
    const QString &outputFile, const QString &errorFile)
{
    peer.setStandardOutputFile(outputFile);
    peer.setStandardErrorFile(errorFile);
    peer.start(path, args);
    if (!peer.waitForStarted(TimeoutMs))
        return 0;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const bool ended = peer.state() != QProcess::Running;
        const QByteArray written = fileText(outputFile);
        const int end = written.indexOf('\n');
        if (end >= 0)
            return portOf(written.left(end));
        if (ended || clock.elapsed() >= TimeoutMs)
            return 0;
        peer.waitForFinished(50); // a pause that ends early if the peer does
    }
}

// Waits for the process to end, killing it after the time; true for a normal exit.
inline bool finish(QProcess &process, int timeoutMs = TimeoutMs)
{
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit;
}

// Waits for every process to end, killing those left after the time; true when each
// exited normally. The event loop runs meanwhile, so that each one's output is read
// as it comes: waitForFinished() on one of them reads that one's pipes alone, and a
// process whose pipe is full stops at its next write.
inline bool finishAll(const QList<QProcess *> &processes, int timeoutMs = TimeoutMs)
{
    const auto allEnded = [&] {
        for (const QProcess *process : processes)
            if (process->state() != QProcess::NotRunning)
                return false;
        return true;
    };
    bool normal = QTest::qWaitFor(allEnded, timeoutMs);
    for (QProcess *process : processes)
        normal = finish(*process, 0) && normal;
    return normal;
}

// A process's status, its standard output as given and its standard error, for a
// failure message.
inline QString transcript(const char *who, QProcess &process, const QByteArray &out)
{
    return QStringLiteral("--- %1 (status %2) stdout:\n%3--- stderr:\n%4")
        .arg(QLatin1String(who))
        .arg(process.exitCode())
        .arg(QString::fromUtf8(out), QString::fromUtf8(process.readAllStandardError()));
}

} // namespace PeerProcess

#endif
