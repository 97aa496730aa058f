#include "ZORPLKMessageLine.h"

#include <QTest>

class tst_ZORPLKMessageLine : public QObject
{
    Q_OBJECT
private slots:
    void compose_data();
    void compose();
    void parse_data();
    void parse();
};

void tst_ZORPLKMessageLine::compose_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<quint64>("id");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("line");
    QTest::newRow("request") << 10015 << false << quint64(1) << "1" << "10015:^_^:0:^_^:1:^_^:1";
    QTest::newRow("answer to PLK") << 26 << true << quint64(42) << "-1;F1"
                                   << "26:^_^:1:^_^:42:^_^:-1;F1";
    QTest::newRow("empty payload") << 7 << false << quint64(3) << "" << "7:^_^:0:^_^:3:^_^:";
    QTest::newRow("negative category") << -5 << false << quint64(1) << "x"
                                       << "-5:^_^:0:^_^:1:^_^:x";
    QTest::newRow("place markers stay") << 1 << false << quint64(18446744073709551615ull)
                                        << "%1%2 %3" << "1:^_^:0:^_^:18446744073709551615:^_^:%1%2 %3";
}

void tst_ZORPLKMessageLine::compose()
{
    QFETCH(int, category);
    QFETCH(bool, flag);
    QFETCH(quint64, id);
    QFETCH(QString, payload);
    QFETCH(QString, line);
    QCOMPARE(ZORPLKMessageLine::compose(category, flag, id, payload), line);
}

void tst_ZORPLKMessageLine::parse_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("category");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<quint64>("id");
    QTest::addColumn<QString>("payload");

    QTest::newRow("answer") << "20001:^_^:0:^_^:7:^_^:ok" << true << 20001 << false << quint64(7) << "ok";
    QTest::newRow("request") << "20001:^_^:1:^_^:9:^_^:x" << true << 20001 << true << quint64(9) << "x";
    QTest::newRow("empty payload") << "5:^_^:0:^_^:1:^_^:" << true << 5 << false << quint64(1) << "";
    QTest::newRow("all empty") << ":^_^::^_^::^_^:" << true << 0 << false << quint64(0) << "";
    QTest::newRow("flag FaLsE") << "1:^_^:FaLsE:^_^:1:^_^:p" << true << 1 << false << quint64(1) << "p";
    QTest::newRow("flag true") << "1:^_^:true:^_^:1:^_^:p" << true << 1 << true << quint64(1) << "p";
    QTest::newRow("flag other text") << "1:^_^:no:^_^:1:^_^:p" << true << 1 << true << quint64(1) << "p";
    QTest::newRow("flag 00") << "1:^_^:00:^_^:1:^_^:p" << true << 1 << true << quint64(1) << "p";
    // U+017F, the long s, is already small: lower-casing keeps it, case folding makes it "s".
    QTest::newRow("flag FALSE with a long s")
        << QStringLiteral("1:^_^:FAL\u017FE:^_^:1:^_^:p") << true << 1 << true << quint64(1) << "p";
    QTest::newRow("category not a number") << "abc:^_^:0:^_^:1:^_^:p" << true << 0 << false
                                           << quint64(1) << "p";
    QTest::newRow("category past 32 bits") << "2147483648:^_^:0:^_^:1:^_^:p" << true << 0 << false
                                           << quint64(1) << "p";
    QTest::newRow("id not a number") << "1:^_^:0:^_^:x1:^_^:p" << true << 1 << false << quint64(0) << "p";
    QTest::newRow("id negative") << "1:^_^:0:^_^:-1:^_^:p" << true << 1 << false << quint64(0) << "p";
    QTest::newRow("largest id") << "1:^_^:0:^_^:18446744073709551615:^_^:p" << true << 1 << false
                                << quint64(18446744073709551615ull) << "p";
    QTest::newRow("separator in payload") << "1:^_^:0:^_^:1:^_^:a:^_^:b" << false << 0 << false
                                          << quint64(0) << "";
    QTest::newRow("three fields") << "1:^_^:0:^_^:1" << false << 0 << false << quint64(0) << "";
    QTest::newRow("empty line") << "" << false << 0 << false << quint64(0) << "";
    QTest::newRow("null line") << QString() << false << 0 << false << quint64(0) << "";
    QTest::newRow("separator is case-sensitive") << "1:^_^:0:^_^:1:^-^:x" << false << 0 << false
                                                 << quint64(0) << "";
}

void tst_ZORPLKMessageLine::parse()
{
    QFETCH(QString, line);
    QFETCH(bool, valid);
    const auto parsed = ZORPLKMessageLine::parse(line);
    QCOMPARE(parsed.has_value(), valid);
    if (!valid)
        return;
    QTEST(parsed->category, "category");
    QTEST(parsed->flag, "flag");
    QTEST(parsed->id, "id");
    QTEST(parsed->payload, "payload");
}

QTEST_APPLESS_MAIN(tst_ZORPLKMessageLine)
#include "tst_zorplkmessageline.moc"
