// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The peer stops reading while the host sends 100 MB of lines.

#include "FaultRequest.h"
#include "FaultyPLKProcess.h"
#include "ProcessMemory.h"
#include "ZORPLKChatClient.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {
constexpr qint64 MiB = 1024 * 1024;
}

class tst_StalledPLK : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sendsReturnAndMemoryIsReleased();
};

void tst_StalledPLK::sendsReturnAndMemoryIsReleased()
{
    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    int stopApps = 0;
    connect(&client, &ZORPLKChatClient::stopApp, this, [&] { ++stopApps; });

    FaultyPLKProcess peer({ QStringLiteral("silent") });
    QVERIFY(peer.isListening());
    client.start(peer.port());
    QVERIFY(client.isConnect());

    // 100 lines of 500 000 code units: 100 packets of about 1 MB each.
    const int lines = 100;
    const auto message = std::make_shared<FaultRequest>(QString(500000, QLatin1Char('w')));
    const qint64 total = lines * (20 + 4 + 2 * 500000 + 10 + 40);
    ProcessMemory::trimHeap();
    const qint64 before = ProcessMemory::residentBytes();

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < lines; ++i)
        client.sendMessageToPLK(message); // buffered by the socket: never blocks
    const qint64 sendMs = clock.elapsed();
    ProcessMemory::trimHeap();
    const qint64 grown = ProcessMemory::residentBytes() - before;
    qInfo("100 MB sent to a stalled peer in %lld ms; resident memory grew by %lld MiB", sendMs,
        grown / MiB);
    QVERIFY(client.isConnect());
    // At most the unsent bytes, plus room for the allocator.
    QVERIFY2(grown <= total + 48 * MiB, qPrintable(QString::number(grown / MiB)));

    // The peer goes away: the close handling runs and the unsent bytes are freed. (Wine
    // posts no close event for a socket whose send buffer is full when its peer dies
    // before the event loop runs again; the link hands its socket a large packet a
    // slice at a time, so the socket's buffer never fills and Wine tells the close.)
    peer.kill();
    QTRY_VERIFY_WITH_TIMEOUT(stopApps > 0, 20000);
    QVERIFY(!client.isConnect());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ProcessMemory::trimHeap();
    const qint64 after = ProcessMemory::residentBytes() - before;
    qInfo("after the close: %lld MiB above the start", after / MiB);
    QVERIFY2(after <= 32 * MiB, qPrintable(QString::number(after / MiB)));
}

QTEST_GUILESS_MAIN(tst_StalledPLK)
#include "tst_stalledplk.moc"
