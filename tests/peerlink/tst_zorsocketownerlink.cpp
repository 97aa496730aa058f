// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "FakePLK.h"
#include "ForeignListener.h"
#include "../WarningCatcher.h"
#include "../faults/UnderWine.h"

#include "ZORPLKChatClient.h"
#include "ZORToPLKAskExitMessage.h"

#include <QSignalSpy>
#include <thread>

// The peer check as the host meets it: connects that it accepts, refusals that end
// the link as a refused connect does, and the warning of each.
namespace {

ZORPLKChatClient &client() { return ZORPLKChatClient::GetInstance(); }

using PeerCheck = ZORPLKChatClient::PeerCheck;

// The one warning of the peer check among those caught, if any.
QStringList peerWarnings(const WarningCatcher &catcher)
{
    QStringList found;
    for (const QString &warning : catcher.warnings()) {
        if (warning.contains("PLK at 127.0.0.1:") || warning.contains("met itself"))
            found << warning;
    }
    return found;
}

} // namespace

class tst_ZORSocketOwnerLink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void settingIsTheOwningThreads();
    void ownPeerIsAccepted();
    void anotherUsersPeer_data();
    void anotherUsersPeer();
    void unknownOwner_data();
    void unknownOwner();
    void peerThatClosesDuringTheCheck();
};

void tst_ZORSocketOwnerLink::cleanup()
{
    client().stop();
    client().setPeerCheck(PeerCheck::RefuseOtherUser);
}

void tst_ZORSocketOwnerLink::settingIsTheOwningThreads()
{
    QCOMPARE(client().peerCheck(), PeerCheck::RefuseOtherUser);
    client().setPeerCheck(PeerCheck::RequireSameUser);
    QCOMPARE(client().peerCheck(), PeerCheck::RequireSameUser);
    const WarningCatcher catcher;
    PeerCheck seen = PeerCheck::Off;
    std::thread([&] {
        client().setPeerCheck(PeerCheck::Off);
        seen = client().peerCheck();
    }).join();
    QCOMPARE(seen, PeerCheck::RequireSameUser);
    QCOMPARE(catcher.warnings().size(), 1);
    QVERIFY(catcher.warnings().first().contains("ZORPLKChatClient::setPeerCheck"));
}

// A PLK of this process's user, which accepts only once the start has returned (it
// runs on this thread), is judged by the listener that holds the connection.
void tst_ZORSocketOwnerLink::ownPeerIsAccepted()
{
    FakePLK plk;
    QSignalSpy ends(&client(), &ZORPLKChatClient::stopApp);
    const WarningCatcher catcher;
    client().start(plk.port());
    QVERIFY(client().isConnect());
    QVERIFY(plk.waitForPeer());
    QVERIFY(client().sendMessageToPLK(std::make_shared<ZORToPLKAskExitMessage>(true)) != 0);
    QVERIFY(plk.waitForLines(1));
    QCOMPARE(ends.count(), 0);
    if (underWine()) {
        // Wine names no owner: the default mode accepts it, and says so (this is the
        // first connect of the process).
        const QStringList warnings = peerWarnings(catcher);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains("setPeerCheck(PeerCheck::RequireSameUser) refuses"),
            qPrintable(warnings.first()));
        return;
    }
    QCOMPARE(peerWarnings(catcher), QStringList());
}

void tst_ZORSocketOwnerLink::anotherUsersPeer_data()
{
    QTest::addColumn<PeerCheck>("check");
    QTest::addColumn<int>("acceptDelayMs");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("setting"); // named by the warning, as what would accept it
    QTest::addColumn<bool>("blocking"); // start(), or connectToPLK()

    for (const bool blocking : { true, false }) {
        const char *way = blocking ? "start" : "connectToPLK";
        QTest::addRow("%s, default", way) << PeerCheck::RefuseOtherUser << 0 << false
                                          << "setPeerCheck(PeerCheck::Off)" << blocking;
        QTest::addRow("%s, default, accepts 200 ms late", way)
            << PeerCheck::RefuseOtherUser << 200 << false << "setPeerCheck(PeerCheck::Off)"
            << blocking;
        QTest::addRow("%s, same user required", way) << PeerCheck::RequireSameUser << 0 << false
                                                     << "setPeerCheck(PeerCheck::Off)" << blocking;
        QTest::addRow("%s, off", way) << PeerCheck::Off << 0 << true << QString() << blocking;
        QTest::addRow("%s, off, accepts 200 ms late", way)
            << PeerCheck::Off << 200 << true << QString() << blocking;
    }
}

void tst_ZORSocketOwnerLink::anotherUsersPeer()
{
    if (!ForeignListener::available())
        QSKIP("a peer of another user is run on Linux only");
    if (!ForeignListener::canRunAsAnotherUser())
        QSKIP("not root: a process of another user cannot be started");
    QFETCH(PeerCheck, check);
    QFETCH(int, acceptDelayMs);
    QFETCH(bool, accepted);
    QFETCH(QString, setting);
    QFETCH(bool, blocking);

    const ForeignListener plk({ true, acceptDelayMs, false, false });
    QVERIFY(plk.port() != 0);
    client().setPeerCheck(check);
    QSignalSpy ends(&client(), &ZORPLKChatClient::stopApp);
    QSignalSpy ups(&client(), &ZORPLKChatClient::connectChanged);
    QSignalSpy failures(&client(), &ZORPLKChatClient::connectFailed);
    const WarningCatcher catcher;
    if (blocking) {
        client().start(plk.port());
    } else {
        client().connectToPLK(plk.port());
        QTRY_VERIFY_WITH_TIMEOUT(ups.count() + ends.count() > 0, 5000);
    }
    QCOMPARE(client().isConnect(), accepted);
    const QStringList warnings = peerWarnings(catcher);
    if (accepted) {
        QCOMPARE(ends.count(), 0);
        QCOMPARE(failures.count(), 0);
        QCOMPARE(warnings, QStringList());
        return;
    }
    // As a refused connect: the reason, one end report, and nothing can be sent.
    QCOMPARE(ups.count(), 0);
    QCOMPARE(failures.count(), 1);
    QCOMPARE(failures.first().first().value<ZORPLKChatClient::ConnectFailure>(),
        ZORPLKChatClient::ConnectFailure::PeerOfAnotherUser);
    QCOMPARE(ends.count(), 1);
    QCOMPARE(client().sendMessageToPLK(std::make_shared<ZORToPLKAskExitMessage>(true)), 0u);
    QCOMPARE(warnings.size(), 1);
    for (const QString &part : { QStringLiteral("refused PLK at 127.0.0.1:%1").arg(plk.port()),
             QStringLiteral("(uid %1)").arg(ForeignListener::AnotherUid),
             QStringLiteral("process %1 (").arg(plk.pid()), QStringLiteral("(uid 0)"), setting })
        QVERIFY2(warnings.first().contains(part), qPrintable(warnings.first()));
}

void tst_ZORSocketOwnerLink::unknownOwner_data()
{
    QTest::addColumn<PeerCheck>("check");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("default") << PeerCheck::RefuseOtherUser << true;
    QTest::newRow("same user required") << PeerCheck::RequireSameUser << false;
}

// Under Wine no owner is ever known: the mode alone decides. (Elsewhere the decision
// table drives the unknown owner with a made-up lookup.)
void tst_ZORSocketOwnerLink::unknownOwner()
{
    if (!underWine())
        QSKIP("the owner is known here; the decision table covers an unknown one");
    QFETCH(PeerCheck, check);
    QFETCH(bool, accepted);
    FakePLK plk;
    client().setPeerCheck(check);
    QSignalSpy ends(&client(), &ZORPLKChatClient::stopApp);
    QSignalSpy failures(&client(), &ZORPLKChatClient::connectFailed);
    const WarningCatcher catcher;
    client().start(plk.port());
    QCOMPARE(client().isConnect(), accepted);
    QCOMPARE(ends.count(), accepted ? 0 : 1);
    if (!accepted) {
        QCOMPARE(failures.count(), 1);
        QCOMPARE(failures.first().first().value<ZORPLKChatClient::ConnectFailure>(),
            ZORPLKChatClient::ConnectFailure::PeerOwnerUnknown);
        const QStringList warnings = peerWarnings(catcher);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains("setPeerCheck(PeerCheck::RefuseOtherUser) accepts it"),
            qPrintable(warnings.first()));
    }
}

// The stand-in accepts and closes at once: the check finds it gone, or the link comes
// up and ends as PLK closes it. Either way the host hears of the end.
void tst_ZORSocketOwnerLink::peerThatClosesDuringTheCheck()
{
    if (!ForeignListener::available())
        QSKIP("the stand-in runs on Linux only");
    const ForeignListener plk({ false, 0, true, false });
    QVERIFY(plk.port() != 0);
    QSignalSpy ends(&client(), &ZORPLKChatClient::stopApp);
    QSignalSpy failures(&client(), &ZORPLKChatClient::connectFailed);
    for (int i = 0; i < 20; ++i) {
        client().start(plk.port());
        QTRY_VERIFY_WITH_TIMEOUT(!client().isConnect(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(ends.count() > 0, 5000);
        // Found gone, or up and then closed: never any other reason.
        for (const QList<QVariant> &failure : qAsConst(failures))
            QCOMPARE(failure.first().value<ZORPLKChatClient::ConnectFailure>(),
                ZORPLKChatClient::ConnectFailure::PeerClosedDuringCheck);
        ends.clear();
        failures.clear();
    }
}

QTEST_MAIN(tst_ZORSocketOwnerLink)
#include "tst_zorsocketownerlink.moc"
