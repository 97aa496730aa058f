// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The inbound path delivers every line whole and in order, whatever the sizes of the
// lines and of the reads: long lines are decoded as their bytes arrive and their
// buffers given back on later turns of the event loop, neither of which may reorder,
// cut or spoil a line, nor a copy of it that an acceptor keeps.

#include "FakePLK.h"

#include "ZORPLKChatClient.h"

#include <QTest>

namespace {

constexpr int Category = 20001;

ZORPLKChatClient &client() { return ZORPLKChatClient::GetInstance(); }

QString text(int size, int seed)
{
    QString s(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        s[i] = QChar(ushort(0x41 + (i * 7 + seed) % 900));
    return s;
}

} // namespace

class tst_ZORPLKInbound : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void everyLineWholeAndInOrder_data();
    void everyLineWholeAndInOrder();
};

void tst_ZORPLKInbound::cleanup()
{
    client().factoryCenter().Clear();
    client().stop();
}

void tst_ZORPLKInbound::everyLineWholeAndInOrder_data()
{
    QTest::addColumn<QList<int>>("sizes"); // of the payloads, in the order sent
    QTest::addColumn<int>("piece"); // bytes per write of the peer, 0 for one write
    QList<int> small;
    for (int i = 0; i < 3000; ++i)
        small << 38;
    QTest::newRow("small lines, one write") << small << 0;
    QTest::newRow("small lines, odd pieces") << small << 1001;
    const QList<int> mixed { 10, 3000000, 20, 1500000, 0, 2100000, 2100000, 30 };
    QTest::newRow("long lines among short ones") << mixed << 0;
    QTest::newRow("long lines trickling in") << mixed << 65536 + 3;
}

void tst_ZORPLKInbound::everyLineWholeAndInOrder()
{
    QFETCH(QList<int>, sizes);
    QFETCH(int, piece);
    FakePLK plk;
    client().start(plk.port());
    QVERIFY(client().isConnect());
    QVERIFY(plk.waitForPeer());

    QList<Received> got;
    client().factoryCenter().Register(EnMessageFromPLKCategory(Category),
        std::make_shared<CallbackCreator>([&](const QString &payload, quint64 id) {
            got.append({ payload, id });
        }));
    QStringList sent;
    QByteArray wire;
    for (int i = 0; i < sizes.size(); ++i) {
        sent << text(sizes[i], i);
        wire += ZORPLKPacketCodec::encode(
            ZORPLKMessageLine::compose(Category, true, quint64(i + 1), sent.last()));
    }
    if (piece == 0) {
        plk.send(wire);
    } else {
        for (int at = 0; at < wire.size(); at += piece) {
            plk.send(wire.mid(at, piece));
            if (at / piece % 16 == 0)
                QTest::qWait(1); // let the host read between the pieces
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), sizes.size(), 20000);
    QTest::qWait(50); // the buffers of long lines are given back meanwhile
    for (int i = 0; i < sizes.size(); ++i) {
        QCOMPARE(got[i].id, quint64(i + 1));
        QVERIFY2(got[i].payload == sent[i], qPrintable(QStringLiteral("line %1").arg(i)));
    }
}

QTEST_GUILESS_MAIN(tst_ZORPLKInbound)
#include "tst_zorplkinbound.moc"
