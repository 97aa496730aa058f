// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORPLKMessageLine.h"

#include <QTest>

// Qt Test pairs the slots by name: compose_data() fills a table, then compose() runs once per row,
// and likewise for the others. Renaming one of a pair breaks that link.
class tst_ZORPLKMessageLine : public QObject
{
    Q_OBJECT
private slots:
    void compose_data();
    void compose();
    void parse_data();
    void parse();
    void parseFromHost_data();
    void parseFromHost();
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
    // The payload has to come out untouched: building the line with chained QString::arg() calls
    // could replace the %1 inside it. The id is 2^64 - 1, which a signed or narrower conversion
    // would spoil.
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
    // Three separators with nothing around them still make four fields, so the line is valid; the
    // empty numbers read as 0 and the empty flag as false.
    QTest::newRow("all empty") << ":^_^::^_^::^_^:" << true << 0 << false << quint64(0) << "";
    QTest::newRow("flag FaLsE") << "1:^_^:FaLsE:^_^:1:^_^:p" << true << 1 << false << quint64(1) << "p";
    QTest::newRow("flag true") << "1:^_^:true:^_^:1:^_^:p" << true << 1 << true << quint64(1) << "p";
    QTest::newRow("flag other text") << "1:^_^:no:^_^:1:^_^:p" << true << 1 << true << quint64(1) << "p";
    // The flag is compared as text, not as a number: "0" is false, but "00" is true although its
    // value is zero.
    QTest::newRow("flag 00") << "1:^_^:00:^_^:1:^_^:p" << true << 1 << true << quint64(1) << "p";
    // U+017F, the long s, is already small: lower-casing keeps it, case folding makes it "s".
    QTest::newRow("flag FALSE with a long s")
        << QStringLiteral("1:^_^:FAL\u017FE:^_^:1:^_^:p") << true << 1 << true << quint64(1) << "p";
    // A field that is no number does not make the line invalid. It reads as 0 and the other fields
    // keep their values.
    QTest::newRow("category not a number") << "abc:^_^:0:^_^:1:^_^:p" << true << 0 << false
                                           << quint64(1) << "p";
    // 2147483648 is 2^31, one more than a 32-bit int holds; the result is 0, neither wrapped nor
    // clamped.
    QTest::newRow("category past 32 bits") << "2147483648:^_^:0:^_^:1:^_^:p" << true << 0 << false
                                           << quint64(1) << "p";
    QTest::newRow("id not a number") << "1:^_^:0:^_^:x1:^_^:p" << true << 1 << false << quint64(0) << "p";
    QTest::newRow("id negative") << "1:^_^:0:^_^:-1:^_^:p" << true << 1 << false << quint64(0) << "p";
    QTest::newRow("largest id") << "1:^_^:0:^_^:18446744073709551615:^_^:p" << true << 1 << false
                                << quint64(18446744073709551615ull) << "p";
    // The number rule of every Qt build, Qt 5's: QChar::isSpace blanks trimmed, then an
    // optional sign and ASCII digits only. Qt 6's toInt trims ASCII blanks only and
    // takes a trailing NUL.
    QTest::newRow("Unicode blanks around the numbers")
        << QString::fromUtf8("\u200a7\u3000:^_^:0:^_^:\u00a05\u2029:^_^:p") << true << 7 << false
        << quint64(5) << "p";
    QTest::newRow("ASCII blanks and plus signs")
        << " +7 :^_^:0:^_^:\t+3\n:^_^:p" << true << 7 << false << quint64(3) << "p";
    // The size of 21 is passed because the text holds NULs: without it, fromUtf8() would stop
    // after the "7". Any change to the literal needs a new count.
    QTest::newRow("NUL after the numbers") << QString::fromUtf8("7\0:^_^:0:^_^:5\0:^_^:p", 21)
                                           << true << 0 << false << quint64(0) << "p";
    QTest::newRow("format characters are no blanks")
        << QString::fromUtf8("\u200b7:^_^:0:^_^:\u180e5:^_^:p") << true << 0 << false << quint64(0)
        << "p";
    // Written as a subtraction because 2147483648 does not fit an int, and the minus sign is
    // applied only after the literal has its type.
    QTest::newRow("smallest category") << "-2147483648:^_^:0:^_^:1:^_^:p" << true
                                       << int(-2147483647 - 1) << false << quint64(1) << "p";
    QTest::newRow("category below 32 bits")
        << "-2147483649:^_^:0:^_^:1:^_^:p" << true << 0 << false << quint64(1) << "p";
    QTest::newRow("blank inside, sign alone, other digits")
        << QString::fromUtf8("1 2:^_^:0:^_^:+:^_^:p") << true << 0 << false << quint64(0) << "p";
    // U+0667 is a digit to Unicode but not an ASCII one, and 18446744073709551616 is 2^64, one
    // past the largest id. Both fields read as 0.
    QTest::newRow("Arabic-Indic digit, id past 64 bits")
        << QString::fromUtf8("\u0667:^_^:0:^_^:18446744073709551616:^_^:p") << true << 0 << false
        << quint64(0) << "p";
    // Three separators are allowed; the fourth makes a fifth field and the whole line is refused,
    // rather than the payload being cut at "a".
    QTest::newRow("separator in payload") << "1:^_^:0:^_^:1:^_^:a:^_^:b" << false << 0 << false
                                          << quint64(0) << "";
    QTest::newRow("three fields") << "1:^_^:0:^_^:1" << false << 0 << false << quint64(0) << "";
    QTest::newRow("empty line") << "" << false << 0 << false << quint64(0) << "";
    QTest::newRow("null line") << QString() << false << 0 << false << quint64(0) << "";
    // The last five characters are a separator but for the first: no fourth field.
    QTest::newRow("near separator at the end")
        << "1:^_^:0:^_^:7x^_^:" << false << 0 << false << quint64(0) << "";
    QTest::newRow("separator is case-sensitive") << "1:^_^:0:^_^:1:^-^:x" << false << 0 << false
                                                 << quint64(0) << "";
}

void tst_ZORPLKMessageLine::parse()
{
    QFETCH(QString, line);
    QFETCH(bool, valid);
    const auto parsed = ZORPLKMessageLine::parse(line);
    QCOMPARE(parsed.has_value(), valid);
    // An empty optional must not be dereferenced, so the remaining columns of an invalid row are
    // fillers that nothing compares.
    if (!valid)
        return;
    // QTEST looks up the expected value in the named column of the current row, so these columns
    // need no QFETCH.
    QTEST(parsed->category, "category");
    QTEST(parsed->flag, "flag");
    QTEST(parsed->id, "id");
    QTEST(parsed->payload, "payload");
    // Where the line has four fields, both readings agree.
    const auto fromHost = ZORPLKMessageLine::parseFromHost(line);
    // QVERIFY leaves the function on failure, which keeps the dereferences below from reaching an
    // empty optional.
    QVERIFY(fromHost);
    QCOMPARE(fromHost->category, parsed->category);
    QCOMPARE(fromHost->flag, parsed->flag);
    QCOMPARE(fromHost->id, parsed->id);
    QCOMPARE(fromHost->payload, parsed->payload);
}

// The host writes a payload as it is, separators included: PLK's reading splits
// at the first three and keeps the rest whole.
void tst_ZORPLKMessageLine::parseFromHost_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint64>("id");
    QTest::addColumn<QString>("payload");

    QTest::newRow("separator in the payload")
        << "10003:^_^:0:^_^:4:^_^:a:^_^:b" << true << quint64(4) << "a:^_^:b";
    // After the id come two separators in a row: the first ends the id field, the second is the
    // payload itself.
    QTest::newRow("payload that is a separator")
        << "10003:^_^:0:^_^:4:^_^::^_^:" << true << quint64(4) << ":^_^:";
    // The id must be the outer 9, not the 3 of the line inside, which shows that splitting counts
    // from the left.
    QTest::newRow("payload that is a whole line")
        << "1:^_^:1:^_^:9:^_^:2:^_^:0:^_^:3:^_^:x" << true << quint64(9) << "2:^_^:0:^_^:3:^_^:x";
    QTest::newRow("three fields") << "1:^_^:0:^_^:1" << false << quint64(0) << "";
    QTest::newRow("no separator") << "10015" << false << quint64(0) << "";
}

void tst_ZORPLKMessageLine::parseFromHost()
{
    QFETCH(QString, line);
    QFETCH(bool, valid);
    const auto parsed = ZORPLKMessageLine::parseFromHost(line);
    QCOMPARE(parsed.has_value(), valid);
    if (!valid)
        return;
    QTEST(parsed->id, "id");
    QTEST(parsed->payload, "payload");
    // Category and flag have no columns here; composing the line again covers them. This holds
    // only for rows in the form compose() writes: a flag given as "true" would come back as "1"
    // and fail.
    QCOMPARE(
        ZORPLKMessageLine::compose(parsed->category, parsed->flag, parsed->id, parsed->payload),
        line);
}

// No application object is created, so a check added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(tst_ZORPLKMessageLine)
#include "tst_zorplkmessageline.moc"
