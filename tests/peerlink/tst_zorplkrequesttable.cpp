// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The request table without a socket: the ids it issues, and what each acceptor hears
// when its answer comes, its line does not go out, or the link ends.
#include "ZORPLKRequestTable_p.h"

#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using Lost = IPLKMessageAcceptor::LostReason;

// What an acceptor hears, in order, as text.
class RecordingAcceptor : public IPLKMessageAcceptor
{
public:
    void Accept(const QString &, quint64) override { }
    void RequestSent(quint64 id) override { events << QStringLiteral("sent %1").arg(id); }
    void RequestLost(LostReason reason, quint64 id) override
    {
        events << QStringLiteral("%1 %2")
                      .arg(reason == LostReason::NotSent ? QStringLiteral("notsent")
                                                         : QStringLiteral("linkended"))
                      .arg(id);
        if (onLost)
            onLost();
    }
    QStringList events;
    std::function<void()> onLost;
};

} // namespace

class tst_ZORPLKRequestTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ids();
    void lifecycle_data();
    void lifecycle();
    void acceptorsRegisteredWhileLost();
};

// The counter counts from 1 whether or not a line goes out; an answer to PLK goes out
// under PLK's id, uses up none of the counter's, and registers nobody.
void tst_ZORPLKRequestTable::ids()
{
    ZORPLKRequestTable table;
    QCOMPARE(table.open(0, {}).id, quint64(1));
    QCOMPARE(table.open(0, std::make_shared<RecordingAcceptor>()).id, quint64(2));
    const auto answering = std::make_shared<RecordingAcceptor>();
    ZORPLKRequestTable::Request answer = table.open(77, answering);
    QCOMPARE(answer.id, quint64(77));
    QVERIFY(!answer.acceptor);
    QCOMPARE(answering->events, (QStringList { "sent 0", "notsent 0" }));
    table.await(std::move(answer));
    QCOMPARE(table.waiting(), 0);
    QCOMPARE(table.open(0, {}).id, quint64(3));
}

void tst_ZORPLKRequestTable::lifecycle_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("heard");
    QTest::addColumn<bool>("answered"); // whether the answer found the acceptor

    QTest::newRow("answered, then the link ends")
        << QStringList { "await", "answer", "end" } << QStringList { "sent 1" } << true;
    QTest::newRow("the link ends first")
        << QStringList { "await", "end", "answer" } << QStringList { "sent 1", "linkended 1" }
        << false;
    QTest::newRow("ended twice: told once")
        << QStringList { "await", "end", "end" } << QStringList { "sent 1", "linkended 1" }
        << false;
    QTest::newRow("not sent: told once, not again at the end")
        << QStringList { "await", "notsent", "end" } << QStringList { "sent 1", "notsent 1" }
        << false;
    QTest::newRow("not sent, and answered all the same")
        << QStringList { "await", "notsent", "answer" } << QStringList { "sent 1", "notsent 1" }
        << true;
    // A write that fails ends the link from inside the send, which tells the acceptor.
    QTest::newRow("not sent after the link ended on the write")
        << QStringList { "await", "end", "notsent" } << QStringList { "sent 1", "linkended 1" }
        << false;
    QTest::newRow("refused before it was registered")
        << QStringList { "refuse", "end", "answer" } << QStringList { "sent 1", "notsent 1" }
        << false;
}

void tst_ZORPLKRequestTable::lifecycle()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, heard);
    QFETCH(bool, answered);

    ZORPLKRequestTable table;
    const auto acceptor = std::make_shared<RecordingAcceptor>();
    ZORPLKRequestTable::Request request = table.open(0, acceptor);
    const quint64 id = request.id;
    bool found = false;
    for (const QString &step : steps) {
        if (step == "await")
            table.await(std::move(request));
        else if (step == "refuse")
            table.refuse(request);
        else if (step == "notsent")
            table.notSent(id, acceptor.get());
        else if (step == "answer")
            found = table.takeAnswered(id) == acceptor;
        else if (step == "end")
            table.endAll();
    }
    QCOMPARE(acceptor->events, heard);
    QCOMPARE(found, answered);
    QVERIFY(!table.takeAnswered(id)); // an answer is taken once, if at all
}

// An acceptor that sends again when it hears of the end registers for the next link:
// it is neither told in the same ending nor dropped by it.
void tst_ZORPLKRequestTable::acceptorsRegisteredWhileLost()
{
    ZORPLKRequestTable table;
    const auto first = std::make_shared<RecordingAcceptor>();
    const auto second = std::make_shared<RecordingAcceptor>();
    first->onLost = [&] { table.await(table.open(0, second)); };
    table.await(table.open(0, first));
    table.endAll();
    QCOMPARE(first->events, (QStringList { "sent 1", "linkended 1" }));
    QCOMPARE(second->events, (QStringList { "sent 2" }));
    QCOMPARE(table.waiting(), 1);
    table.endAll();
    QCOMPARE(second->events, (QStringList { "sent 2", "linkended 2" }));
    QCOMPARE(table.waiting(), 0);
}

QTEST_GUILESS_MAIN(tst_ZORPLKRequestTable)
#include "tst_zorplkrequesttable.moc"
