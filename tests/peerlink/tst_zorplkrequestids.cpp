// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "FakePLK.h"

#include "ZORPLKChatClient.h"

// Only the first sends of a process show where the request counter starts.
class tst_ZORPLKRequestIds : public QObject
{
    Q_OBJECT
private slots:
    void idsStartAtOneAndPresetIdsDoNotCount();
};

void tst_ZORPLKRequestIds::idsStartAtOneAndPresetIdsDoNotCount()
{
    FakePLK plk;
    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    client.start(plk.port());
    // Checked without waiting, so the link has to be up by the time start() returns.
    QVERIFY(client.isConnect());

    client.sendMessageToPLK(testMessage(10015, "1"));
    // A send with an acceptor draws from the same counter, here id 2.
    client.sendMessageToPLK(testMessage(10015, "0"),
                            std::make_shared<CallbackAcceptor>([](const QString &, quint64) { }));
    // The preset 42 goes out unchanged with the flag field at 1, and the counter stays put: the
    // next send gets 3.
    client.sendMessageToPLK(testMessage(10005, "x", 42));
    client.sendMessageToPLK(testMessage(10013, ""));
    QVERIFY(plk.waitForLines(4));
    // An empty payload still leaves its separator at the end of the line.
    QCOMPARE(plk.lines, (QStringList { "10015:^_^:0:^_^:1:^_^:1", "10015:^_^:0:^_^:2:^_^:0",
                                       "10005:^_^:1:^_^:42:^_^:x", "10013:^_^:0:^_^:3:^_^:" }));
}

QTEST_MAIN(tst_ZORPLKRequestIds)
#include "tst_zorplkrequestids.moc"
