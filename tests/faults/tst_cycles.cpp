// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// 1000 connections opened and closed, by the host or by the peer: nothing of them
// stays behind, neither file descriptors nor memory.

#include "FaultyPLKProcess.h"
#include "ProcessMemory.h"
#include "ZORPLKChatClient.h"

#include <QEventLoop>
#include <QTimer>
#include <QtTest>

namespace {
constexpr qint64 MiB = 1024 * 1024;
}

class tst_Cycles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void connectCloseCycles_data();
    void connectCloseCycles();
};

void tst_Cycles::connectCloseCycles_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("hostCloses");
    QTest::newRow("host stops") << "sink" << true;
    QTest::newRow("peer closes") << "close" << false;
}

void tst_Cycles::connectCloseCycles()
{
    QFETCH(QString, mode);
    QFETCH(bool, hostCloses);

    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    int stopApps = 0;
    const QMetaObject::Connection counting =
        connect(&client, &ZORPLKChatClient::stopApp, this, [&] { ++stopApps; });
    ProcessMemory::trackObjects();
    FaultyPLKProcess peer({ mode });
    QVERIFY(peer.isListening());

    const int cycles = 1000;
    const int settled = 20; // the first cycles warm up Qt's and the allocator's caches
    int fdsAfterWarmUp = 0;
    int socketsAfterWarmUp = 0;
    qint64 rssAfterWarmUp = 0;
    for (int i = 0; i < cycles; ++i) {
        const int stopsBefore = stopApps;
        client.start(peer.port());
        if (hostCloses) {
            QVERIFY(client.isConnect());
            client.stop();
        } else if (stopApps == stopsBefore) {
            // The peer's close arrives through the event loop.
            QEventLoop loop;
            const auto quit =
                connect(&client, &ZORPLKChatClient::stopApp, &loop, &QEventLoop::quit);
            // A timer of the cycle's own: one of QTimer::singleShot() outlives the loop
            // until it is due, and a thousand of them look like a leak.
            QTimer timeout;
            timeout.setSingleShot(true);
            connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
            timeout.start(10000);
            loop.exec();
            disconnect(quit);
        }
        QVERIFY2(stopApps > stopsBefore, qPrintable(QStringLiteral("cycle %1").arg(i)));
        QVERIFY(!client.isConnect());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (i == settled) {
            ProcessMemory::trimHeap();
            fdsAfterWarmUp = ProcessMemory::openFileDescriptors();
            socketsAfterWarmUp = ProcessMemory::liveObjects("QTcpSocket");
            rssAfterWarmUp = ProcessMemory::residentBytes();
        }
    }
    ProcessMemory::trimHeap();
    const int fds = ProcessMemory::openFileDescriptors();
    const int sockets = ProcessMemory::liveObjects("QTcpSocket");
    const qint64 grown = ProcessMemory::residentBytes() - rssAfterWarmUp;
    qInfo("%d cycles: %d fds and %d sockets after cycle %d, %d and %d at the end; resident "
          "memory %+lld KiB",
        cycles, fdsAfterWarmUp, socketsAfterWarmUp, settled, fds, sockets, grown / 1024);
    QCOMPARE(fds, fdsAfterWarmUp);
    // Exact, where memory is not: a socket kept per cycle would be 980 more.
    QCOMPARE(sockets, socketsAfterWarmUp);
    // Normally a few KiB; a closed socket kept per cycle costs about 2 MiB.
    const qint64 limit = ProcessMemory::underSanitizer() ? 32 * MiB : 1 * MiB;
    QVERIFY2(grown <= limit, qPrintable(QStringLiteral("%1 KiB").arg(grown / 1024)));
    disconnect(counting);
}

QTEST_GUILESS_MAIN(tst_Cycles)
#include "tst_cycles.moc"
