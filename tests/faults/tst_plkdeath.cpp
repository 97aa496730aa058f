// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The peer process dies with SIGKILL in the middle of an answer packet while the
// host waits for that answer.

#include "FaultRequest.h"
#include "FaultyPLKProcess.h"
#include "PLKMessageAcceptor.h"
#include "ZORPLKChatClient.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

class tst_PLKDeath : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void killedMidPacketDuringWait();
};

void tst_PLKDeath::killedMidPacketDuringWait()
{
    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    int stopApps = 0;
    const QMetaObject::Connection counting =
        connect(&client, &ZORPLKChatClient::stopApp, this, [&] { ++stopApps; });

    {
        FaultyPLKProcess peer({ QStringLiteral("half") });
        QVERIFY(peer.isListening());
        client.start(peer.port());
        QVERIFY(client.isConnect());

        auto acceptor = std::make_shared<PLKMessageAcceptor>();
        client.sendMessageToPLK(
            std::make_shared<FaultRequest>(QStringLiteral("question")), acceptor);
        // Killed once half of the answer has had time to reach the receive buffer.
        bool halfSent = false;
        connect(&peer.process(), &QProcess::readyReadStandardOutput, this, [&] {
            if (!peer.process().readAllStandardOutput().contains("half sent") || halfSent)
                return;
            halfSent = true;
            QTimer::singleShot(300, this, [&] { peer.kill(); });
        });
        QElapsedTimer clock;
        clock.start();
        const bool answered = acceptor->WaitResponse(3);
        // The half packet is never delivered; the wait ends with the link.
        QVERIFY(halfSent);
        QVERIFY(!answered);
        QCOMPARE(acceptor->outcome(), PLKMessageAcceptor::Outcome::LinkEnded);
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(stopApps >= 1);
        QVERIFY(!client.isConnect());
    }

    // A new start after the death gives a fully working link.
    FaultyPLKProcess echo({ QStringLiteral("echo") });
    QVERIFY(echo.isListening());
    const int stopsBefore = stopApps;
    client.start(echo.port());
    QVERIFY(client.isConnect());
    auto acceptor = std::make_shared<PLKMessageAcceptor>();
    client.sendMessageToPLK(std::make_shared<FaultRequest>(QStringLiteral("again")), acceptor);
    QVERIFY(acceptor->WaitResponse(10));
    QCOMPARE(stopApps, stopsBefore);
    client.stop();
    QVERIFY(!client.isConnect());
    disconnect(counting);
}

QTEST_GUILESS_MAIN(tst_PLKDeath)
#include "tst_plkdeath.moc"
