// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// Messages of 10 Mi UTF-16 code units go over the link byte for byte in both
// directions: characters outside the BMP (surrogate pairs on the wire) and every text
// that frames a packet or splits a line inside the payload. A large packet leaves the
// host in slices from a queue of its own, so lines sent after it must follow it, and a
// link that ends must take the rest of it along.

#include "FakePLK.h"

#include "ZORPLKChatClient.h"

#include <QTest>

#include <thread>

namespace {

constexpr int Category = 20001;
constexpr int LargeUnits = 10 << 20;
constexpr int Patience = 60000; // ms; Wine and the sanitizers are slow with 20 MiB

ZORPLKChatClient &client() { return ZORPLKChatClient::GetInstance(); }

// LargeUnits code units of a text that holds, over and over, a surrogate pair, both
// packet markers, a length field's digits and the pieces of the line's separator; with
// `separator`, the separator itself too, which only the host may send.
QString largePayload(bool separator)
{
    const QString pattern = QString::fromUtf8("\xf0\x9f\x98\x80") // U+1F600
        + QStringLiteral("PACKET_STARTPACKET_END00000018:^_^^:_^::^_:^_^%1\\0")
        + (separator ? ZORPLKMessageLine::separator() : QString())
        + QString::fromUtf8("\xe4\xb8\xad\xf4\x8f\xbf\xbf"); // U+4E2D, U+10FFFF
    QString text;
    text.reserve(LargeUnits);
    while (text.size() + pattern.size() <= LargeUnits)
        text += pattern;
    text += QString(LargeUnits - text.size(), QLatin1Char('z'));
    return text;
}

QByteArray packetOf(int category, bool flag, quint64 id, const QString &payload)
{
    return ZORPLKPacketCodec::encode(ZORPLKMessageLine::compose(category, flag, id, payload));
}

} // namespace

class tst_ZORPLKLargeMessages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void hostToPLKByteExact_data();
    void hostToPLKByteExact();
    void plkToHostByteExact_data();
    void plkToHostByteExact();
    void linkEndingDropsTheRestOfALargePacket();

private:
    void connectTo(FakePLK &plk);
    QString m_payload; // with the separator
    QString m_plkPayload; // without
};

void tst_ZORPLKLargeMessages::initTestCase()
{
    m_payload = largePayload(true);
    m_plkPayload = largePayload(false);
}

void tst_ZORPLKLargeMessages::cleanup()
{
    client().factoryCenter().Clear();
    client().stop();
}

void tst_ZORPLKLargeMessages::connectTo(FakePLK &plk)
{
    client().start(plk.port());
    QVERIFY(client().isConnect());
    QVERIFY(plk.waitForPeer());
}

void tst_ZORPLKLargeMessages::hostToPLKByteExact_data()
{
    QTest::addColumn<bool>("fromWorker");
    QTest::newRow("from the owning thread") << false;
    QTest::newRow("from a worker thread") << true;
}

// The large line, then a short one sent right behind it: the wire holds exactly the
// two packets, in that order.
void tst_ZORPLKLargeMessages::hostToPLKByteExact()
{
    QFETCH(bool, fromWorker);
    FakePLK plk;
    connectTo(plk);
    client().sendMessageToPLK(testMessage(1, "fence"));
    QVERIFY(plk.waitForLines(1));
    const quint64 id = plk.lastLine().id + 1;
    plk.received.clear();

    const auto large = testMessage(10015, m_payload);
    const auto small = testMessage(10016, QStringLiteral("behind"));
    if (fromWorker) {
        std::thread worker([&] {
            client().sendMessageToPLK(large);
            client().sendMessageToPLK(small);
        });
        worker.join();
    } else {
        QCOMPARE(client().sendMessageToPLK(large), id);
        QCOMPARE(client().sendMessageToPLK(small), id + 1);
    }
    QVERIFY(plk.waitForLines(3, Patience));
    const QByteArray expected = packetOf(10015, false, id, m_payload)
        + packetOf(10016, false, id + 1, QStringLiteral("behind"));
    QCOMPARE(plk.received.size(), expected.size());
    QVERIFY(plk.received == expected);
}

void tst_ZORPLKLargeMessages::plkToHostByteExact_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("separator");
    QTest::newRow("a request of PLK, to its handler") << false << false;
    QTest::newRow("an answer, to the waiting acceptor") << true << false;
    // Not four fields: dropped, found however far into the payload it lies.
    QTest::newRow("the separator inside: dropped") << false << true;
}

// The large line, then a short one: the large one arrives unchanged (or not at all,
// when it is malformed), and the short one after it.
void tst_ZORPLKLargeMessages::plkToHostByteExact()
{
    QFETCH(bool, answer);
    QFETCH(bool, separator);
    FakePLK plk;
    connectTo(plk);
    QList<Received> got;
    const CallbackAcceptor::Callback keep = [&](const QString &payload, quint64 id) {
        got.append({ payload, id });
    };
    client().factoryCenter().Register(
        EnMessageFromPLKCategory(Category), std::make_shared<CallbackCreator>(keep));
    quint64 id = 77;
    if (answer) {
        id = client().sendMessageToPLK(
            testMessage(1, "ask"), std::make_shared<CallbackAcceptor>(keep));
        QVERIFY(id != 0);
    }
    const QString &payload = separator ? m_payload : m_plkPayload;
    plk.send(packetOf(Category, !answer, id, payload) + packetOf(Category, true, 78, "next"));
    QVERIFY(QTest::qWaitFor([&] { return !got.isEmpty() && got.last().id == 78; }, Patience));
    QCOMPARE(got.size(), separator ? 1 : 2);
    if (!separator) {
        QCOMPARE(got[0].id, id);
        QCOMPARE(got[0].payload.size(), payload.size());
        QVERIFY(got[0].payload == payload);
    }
    QCOMPARE(got.last().payload, QStringLiteral("next"));
}

// stop() while most of a large packet still waits in the host: the next connection
// carries its own lines only, not the old packet's rest.
void tst_ZORPLKLargeMessages::linkEndingDropsTheRestOfALargePacket()
{
    FakePLK plk;
    connectTo(plk);
    client().sendMessageToPLK(testMessage(10015, m_payload));
    client().stop();
    // What the old connection had carried is read before the new one comes.
    for (qsizetype before = -1; before != plk.received.size();) {
        before = plk.received.size();
        QTest::qWait(100);
    }
    QVERIFY(plk.received.size() < packetOf(10015, false, 1, m_payload).size());

    plk.received.clear();
    connectTo(plk);
    QTRY_COMPARE(plk.connections, 2);
    const quint64 id = client().sendMessageToPLK(testMessage(10016, "after"));
    QVERIFY(id != 0);
    const QByteArray expected = packetOf(10016, false, id, QStringLiteral("after"));
    QVERIFY(QTest::qWaitFor([&] { return plk.received.size() >= expected.size(); }, Patience));
    QTest::qWait(100); // nothing more comes
    QCOMPARE(plk.received, expected);
}

QTEST_GUILESS_MAIN(tst_ZORPLKLargeMessages)
#include "tst_zorplklargemessages.moc"
