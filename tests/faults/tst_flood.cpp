// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The peer floods the host: bytes that never hold a start marker, valid packets for
// a category that nobody handles, and a header declaring 99 999 999 bytes followed
// by a stream. Resident memory is measured at its peak during each flood, and after a
// burst of large lines once the host has had its turns to give them back.

#include "FaultyPLKProcess.h"
#include "FaultRecorder.h"
#include "FaultRequest.h"
#include "PLKMessageAcceptor.h"
#include "ProcessMemory.h"
#include "ZORPLKChatClient.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

namespace {
constexpr qint64 MiB = 1024 * 1024;
constexpr int DoneCategory = 5; // the peer's "inner", "after" and "done" lines
}

class tst_Flood : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void memoryStaysBounded_data();
    void memoryStaysBounded();
    void largeLinesAreGivenBack();
};

void tst_Flood::memoryStaysBounded_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("peakLimit"); // growth of the resident peak
    QTest::addColumn<QStringList>("lines");
    // When > 0, the host handles "start" with a wait of that many seconds inside
    // Accept(): the socket keeps receiving while nothing is decoded.
    QTest::addColumn<int>("waitInAccept");

    // The sanitizer build is several times slower: it gets smaller floods of the
    // same kind, and an allowance for its redzones and its quarantine.
    const bool asan = ProcessMemory::underSanitizer();
    const qint64 slack = asan ? 96 * MiB : 32 * MiB;
    const QStringList startDone { "start", "done" };
    QTest::newRow("no marker") << "garbage" << (asan ? 256 : 1024) * MiB << slack << startDone << 0;
    QTest::newRow("no marker, host waiting inside Accept")
        << "garbage" << (asan ? 256 : 1024) * MiB << slack << startDone << 3;
    QTest::newRow("packets without a creator")
        << "packets" << (asan ? 128 : 512) * MiB << slack << startDone << 0;
    QTest::newRow("packets without a creator, host waiting inside Accept")
        << "packets" << (asan ? 128 : 512) * MiB << slack << startDone << 3;
    // The declared length holds its packet's bytes back, once; when its end turns
    // out not to be a trailer, the scan resumes at the packet inside it.
    const qint64 declared = 99999999;
    QTest::newRow("declared 99999999")
        << "declared" << declared + 8 * MiB << (asan ? 3 : 1) * declared + 2 * slack
        << QStringList { "start", "inner", "after", "done" } << 0;
}

void tst_Flood::memoryStaysBounded()
{
    QFETCH(QString, mode);
    QFETCH(qint64, bytes);
    QFETCH(qint64, peakLimit);
    QFETCH(QStringList, lines);
    QFETCH(int, waitInAccept);

    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    const auto recorder = std::make_shared<FaultRecorder>();
    QEventLoop loop;
    recorder->onAccept = [&](const QString &payload) {
        if (payload == QLatin1String("start") && waitInAccept > 0) {
            // This wait cannot see its answer: it runs its full time.
            auto acceptor = std::make_shared<PLKMessageAcceptor>();
            client.sendMessageToPLK(
                std::make_shared<FaultRequest>(QStringLiteral("unanswered")), acceptor);
            acceptor->WaitResponse(waitInAccept);
        }
        if (payload == QLatin1String("done"))
            loop.quit();
    };
    client.factoryCenter().Register(EnMessageFromPLKCategory(DoneCategory), recorder);

    FaultyPLKProcess peer({ mode, QString::number(bytes) });
    QVERIFY(peer.isListening());
    ProcessMemory::trimHeap();
    QVERIFY(ProcessMemory::resetPeak());
    const qint64 before = ProcessMemory::residentBytes();
    client.start(peer.port());
    QVERIFY(client.isConnect());

    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(100000, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 ms = qMax<qint64>(clock.elapsed(), 1);
    const qint64 peak = ProcessMemory::peakResidentBytes() - before;
    qInfo("%s: %lld MiB in %lld ms (%lld MiB/s), resident peak +%lld MiB", qPrintable(mode),
        bytes / MiB, ms, bytes / MiB * 1000 / ms, peak / MiB);

    QCOMPARE(recorder->payloads, lines);
    QVERIFY(client.isConnect());
    QVERIFY2(peak <= peakLimit, qPrintable(QStringLiteral("peak +%1 MiB").arg(peak / MiB)));
    client.stop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A large line and the reader's large buffer are freed on later turns of the event loop
// than the one that delivered the line, one each turn: all of them, and soon.
void tst_Flood::largeLinesAreGivenBack()
{
    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    const auto recorder = std::make_shared<FaultRecorder>();
    QEventLoop loop;
    recorder->onAccept = [&](const QString &payload) {
        if (payload == QLatin1String("done"))
            loop.quit();
    };
    client.factoryCenter().Register(EnMessageFromPLKCategory(DoneCategory), recorder);

    // Six lines of 16 MiB each, for a category nobody handles: only the queue holds them.
    FaultyPLKProcess peer({ "large", "6" });
    QVERIFY(peer.isListening());
    ProcessMemory::trimHeap();
    const qint64 before = ProcessMemory::residentBytes();
    client.start(peer.port());
    QVERIFY(client.isConnect());
    QTimer::singleShot(100000, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(recorder->payloads, (QStringList { "start", "done" }));

    // Held, they would be 96 MiB; the sanitizer's quarantine keeps 16 MiB of what is freed.
    const qint64 limit = (ProcessMemory::underSanitizer() ? 56 : 40) * MiB;
    qint64 growth = 0;
    const bool givenBack = QTest::qWaitFor(
        [&] {
            ProcessMemory::trimHeap();
            growth = ProcessMemory::residentBytes() - before;
            return growth <= limit;
        },
        5000);
    qInfo("resident after the large lines: +%lld MiB", growth / MiB);
    QVERIFY2(givenBack, qPrintable(QStringLiteral("resident +%1 MiB").arg(growth / MiB)));
    QVERIFY(client.isConnect());
    client.stop();
    client.factoryCenter().Clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QTEST_GUILESS_MAIN(tst_Flood)
#include "tst_flood.moc"
