// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// stop() and start() called from inside Accept(), while the worker is in the middle
// of delivering the lines of one read: no crash, no use after free, and the link
// that start() opens works.

#include "FaultyPLKProcess.h"
#include "FaultRecorder.h"
#include "FaultRequest.h"
#include "PLKMessageAcceptor.h"
#include "ZORPLKChatClient.h"

#include <QtTest>

#include <functional>

namespace {

constexpr int HookCategory = 5;

// An acceptor awaiting an answer that runs a hook when the answer comes.
class HookAcceptor : public IPLKMessageAcceptor
{
public:
    explicit HookAcceptor(std::function<void()> hook)
        : m_hook(std::move(hook))
    {
    }
    void Accept(const QString &, quint64) override { m_hook(); }

private:
    std::function<void()> m_hook;
};

} // namespace

class tst_Reentry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stopAndStartInsideAccept_data();
    void stopAndStartInsideAccept();
};

void tst_Reentry::stopAndStartInsideAccept_data()
{
    QTest::addColumn<bool>("pending"); // the answer's pending acceptor, or a creator's
    QTest::addColumn<bool>("restart"); // start() again right after stop()
    QTest::newRow("pending: stop") << true << false;
    QTest::newRow("pending: stop and start") << true << true;
    QTest::newRow("creator: stop") << false << false;
    QTest::newRow("creator: stop and start") << false << true;
}

void tst_Reentry::stopAndStartInsideAccept()
{
    QFETCH(bool, pending);
    QFETCH(bool, restart);

    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    FaultyPLKProcess peer({ QStringLiteral("echo") });
    QVERIFY(peer.isListening());
    client.start(peer.port());
    QVERIFY(client.isConnect());

    int hooks = 0;
    const auto hook = [&] {
        ++hooks;
        client.stop();
        if (restart)
            client.start(peer.port());
    };
    const auto recorder = std::make_shared<FaultRecorder>();
    recorder->onAccept = [&](const QString &) { hook(); };
    client.factoryCenter().Register(EnMessageFromPLKCategory(HookCategory), recorder);

    // Three answers, most likely in one read: the first Accept ends the link under
    // the worker's feet while the others are still to be delivered.
    for (int i = 0; i < 3; ++i) {
        const auto request =
            std::make_shared<FaultRequest>(QStringLiteral("r%1").arg(i), HookCategory);
        if (pending)
            client.sendMessageToPLK(request, std::make_shared<HookAcceptor>(hook));
        else
            client.sendMessageToPLK(request); // the answer finds no acceptor: the creator gets it
    }
    QTRY_VERIFY_WITH_TIMEOUT(hooks >= 1, 10000);
    QTest::qWait(200); // whatever else arrives, and the sockets' deferred deletion
    QCOMPARE(client.isConnect(), restart);

    if (!restart)
        client.start(peer.port());
    QVERIFY(client.isConnect());
    client.factoryCenter().Register(EnMessageFromPLKCategory(HookCategory), {});
    auto acceptor = std::make_shared<PLKMessageAcceptor>();
    client.sendMessageToPLK(std::make_shared<FaultRequest>(QStringLiteral("after")), acceptor);
    QVERIFY(acceptor->WaitResponse(10));
    client.stop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QTEST_GUILESS_MAIN(tst_Reentry)
#include "tst_reentry.moc"
