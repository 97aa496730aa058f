// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORCommandParam.h"

#include <QtTest>

#include <limits>
#include <map>

// Needed before either type can be a table column: addColumn, the row's << and QFETCH all pass
// values through Qt's meta-type system.
Q_DECLARE_METATYPE(ZORCommandParamValue)
Q_DECLARE_METATYPE(ZORCommandParam)

namespace {

using V = ZORCommandParamValue;
// Its low 32 bits are small, and a double cannot hold it exactly.
constexpr qint64 BigInt64 = (qint64(1) << 60) + (qint64(1) << 32);

// Fills the bag through insert() rather than addParam(), so the equality rows do not depend on the
// overloads tested elsewhere. A name given twice would keep its last value.
ZORCommandParam bagOf(std::initializer_list<std::pair<QString, V>> entries)
{
    ZORCommandParam bag;
    for (const auto &entry : entries)
        bag.insert(entry.first, entry.second);
    return bag;
}

} // namespace

// Slots without a _data partner run once on bags they build themselves. Every test makes its own
// bags, so none depends on the order of the slots.
class tst_ZORCommandParam : public QObject
{
    Q_OBJECT
private slots:
    void addParamKeepsOneEntry_data();
    void addParamKeepsOneEntry();
    void addParamOtherIntegers_data();
    void addParamOtherIntegers();
    void namesAreCaseSensitiveAndOrdered();
    void subscript();
    void copiesAreIndependent_data();
    void copiesAreIndependent();
    void bagEquality_data();
    void bagEquality();
    void mapMembersFromTheLibrary();
};

void tst_ZORCommandParam::addParamKeepsOneEntry_data()
{
    // Both columns hold codes for the switch in addParamKeepsOneEntry(). The first call gets n = 1
    // and the second n = 2, so the expected value is the one the second kind builds from 2.
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<V>("expected");

    // 0 int, 1 int64, 2 double, 3 pointer, 4 bool, 5 string, 6 int64 past 32 and 53 bits
    QTest::newRow("int, then string") << 0 << 5 << V(QStringLiteral("second"));
    QTest::newRow("string, then int") << 5 << 0 << V(2);
    QTest::newRow("int, then int") << 0 << 0 << V(2);
    // The bool case passes n == 1, so the second call, with n = 2, stores false.
    QTest::newRow("double, then bool") << 2 << 4 << V(false);
    QTest::newRow("pointer, then int64") << 3 << 1 << V(qint64(2));
    QTest::newRow("bool, then double") << 4 << 2 << V(2.0);
    // The expected number is 2^60 + 2^32 + 2. Cut to 32 bits it would be 2, and doubles of this
    // size are 256 apart, so a detour through either type would lose part of it.
    QTest::newRow("int, then int64 past 32 bits") << 0 << 6 << V(BigInt64 + 2);
}

void tst_ZORCommandParam::addParamKeepsOneEntry()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(V, expected);

    int target = 0;
    // The return type is deduced, so each addParam overload called here must return the same type
    // or the lambda does not compile. The casts choose the overload; n tells the two calls apart,
    // except for the pointer, which is the same address both times.
    const auto add = [&](ZORCommandParam &bag, int kind, int n) {
        const QString name = QStringLiteral("width");
        switch (kind) {
        case 0:
            return bag.addParam(name, n);
        case 1:
            return bag.addParam(name, qint64(n));
        case 2:
            return bag.addParam(name, double(n));
        case 3:
            return bag.addParam(name, static_cast<void *>(&target));
        case 4:
            return bag.addParam(name, n == 1);
        case 6:
            return bag.addParam(name, BigInt64 + n);
        default:
            return bag.addParam(name, n == 1 ? QStringLiteral("first") : QStringLiteral("second"));
        }
    };

    ZORCommandParam bag;
    // A neighbour under another name: the size must go to 2 with the first "width" and stay there
    // with the second, which also shows that replacing one entry leaves the other in place.
    bag.addParam(QStringLiteral("height"), 1);
    add(bag, first, 1);
    QCOMPARE(bag.size(), 2);
    add(bag, second, 2);

    QCOMPARE(bag.size(), 2);
    QCOMPARE(bag.count(QStringLiteral("width")), 1);
    const V stored = bag.value(QStringLiteral("width"));
    QVERIFY(stored == expected);
    // Equality alone would not show leftover text. After "string, then int" the text must be null,
    // not still "first".
    QCOMPARE(stored.isString(), expected.isString());
    QCOMPARE(stored.asString().isNull(), !expected.isString());
}

void tst_ZORCommandParam::addParamOtherIntegers_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<QString>("shown"); // the number in the warning of a refused one

    const qint64 max64 = std::numeric_limits<qint64>::max();
    // 0 quint64, 1 unsigned, 2 std::size_t, 3 long, 4 unsigned long
    QTest::newRow("quint64 id") << 0 << true << qint64(7) << QString();
    // 2^63 - 1 is the last value accepted; the next row, 2^63, is the first one refused.
    QTest::newRow("quint64 at the qint64 maximum") << 0 << true << max64 << QString();
    QTest::newRow("quint64 just past it is refused")
        << 0 << false << qint64(0) << "9223372036854775808";
    // Above the int maximum of 2147483647. Passed through a 32-bit int it would come back as
    // -294967296.
    QTest::newRow("unsigned past int") << 1 << true << qint64(4000000000) << QString();
    QTest::newRow("std::size_t") << 2 << true << qint64(12) << QString();
    QTest::newRow("long") << 3 << true << qint64(-7) << QString();
    QTest::newRow("unsigned long") << 4 << true << qint64(5) << QString();
    // 64 bits on both Linux and Windows x64; unsigned long is 64 bits on Linux only.
    QTest::newRow("std::size_t maximum is refused")
        << 2 << false << qint64(0) << QString::number(std::numeric_limits<std::size_t>::max());
    // Where unsigned long has 32 bits its maximum is 4294967295, which fits a qint64 and would be
    // stored, so the refusal is expected only for the 8-byte type.
    if (sizeof(unsigned long) == 8)
        QTest::newRow("unsigned long maximum is refused")
            << 4 << false << qint64(0) << "18446744073709551615";
}

// An id, a size or a long is an integer entry, not an ambiguous call; what does not
// fit a qint64 is refused, with a warning, and leaves the bag as it was.
void tst_ZORCommandParam::addParamOtherIntegers()
{
    QFETCH(int, kind);
    QFETCH(bool, stored);
    QFETCH(qint64, expected);
    QFETCH(QString, shown);

    ZORCommandParam bag;
    // The entry starts as a string under the same name. A stored integer must replace it and a
    // refused one must leave it, so the size is 1 in both cases.
    bag.addParam(QStringLiteral("id"), QStringLiteral("before"));
    const QString name = QStringLiteral("id");
    // Has to be registered before the call that warns. QtTest fails a test whose announced message
    // does not arrive, so rows that store their number must not announce one; the text must match
    // exactly.
    if (!stored)
        QTest::ignoreMessage(QtWarningMsg,
            qPrintable(QStringLiteral("ZORCommandParam::addParam(\"id\"): %1 does not fit a "
                                      "signed 64-bit integer: not stored")
                           .arg(shown)));
    // Refused numbers do not fit the qint64 column, so they travel as text. For a stored row the
    // text is null and this gives 0, which is not used.
    const quint64 refused = shown.toULongLong();
    switch (kind) {
    case 0:
        bag.addParam(name, stored ? quint64(expected) : refused);
        break;
    // No refused branch is needed here: every value of a 32-bit unsigned fits a qint64.
    case 1:
        bag.addParam(name, unsigned(expected));
        break;
    case 2:
        bag.addParam(name, stored ? std::size_t(expected) : std::size_t(refused));
        break;
    case 3:
        bag.addParam(name, long(expected));
        break;
    default:
        bag.addParam(name,
            stored ? static_cast<unsigned long>(expected) : static_cast<unsigned long>(refused));
    }
    QCOMPARE(bag.size(), 1);
    const V value = bag.value(name);
    if (stored) {
        // One integer kind serves all the source types; the 64-bit getter is used because rows
        // such as 4000000000 do not fit an int.
        QCOMPARE(value.type(), V::Int);
        QCOMPARE(value.asInt64(), expected);
    } else {
        QCOMPARE(value.asString(), QStringLiteral("before"));
    }
}

// The names go in unsorted and must come out sorted. "WIDTH" precedes "Width" because the first
// difference is 'I' (0x49) against 'i' (0x69).
void tst_ZORCommandParam::namesAreCaseSensitiveAndOrdered()
{
    ZORCommandParam bag;
    bag.addParam(QStringLiteral("width"), 1);
    bag.addParam(QStringLiteral("Width"), 2);
    bag.addParam(QStringLiteral("_x"), 3);
    bag.addParam(QStringLiteral("WIDTH"), 4);

    QCOMPARE(bag.size(), 4);
    QCOMPARE(bag.value(QStringLiteral("width")).asInt(), 1);
    QCOMPARE(bag.value(QStringLiteral("Width")).asInt(), 2);
    QVERIFY(!bag.contains(QStringLiteral("wIdth")));
    // By UTF-16 code unit: capitals, then '_', then small letters.
    QCOMPARE(bag.keys(), (QStringList{ "WIDTH", "Width", "_x", "width" }));
}

void tst_ZORCommandParam::subscript()
{
    ZORCommandParam bag;
    bag.addParam(QStringLiteral("x"), 1);
    // A second owner of the tree: a write to the bag must detach from it, and a plain read must
    // not.
    const ZORCommandParam shared = bag;

    // The const form reads without inserting and without detaching the shared tree.
    const ZORCommandParam &readOnly = bag;
    // Reading through the const reference selects the const operator[]. The same expression on the
    // non-const bag would insert the name.
    const V missing = readOnly[QStringLiteral("missing")];
    QVERIFY(missing.isNull());
    QCOMPARE(bag.size(), 1);
    QVERIFY(!bag.contains(QStringLiteral("missing")));
    QVERIFY(bag.isSharedWith(shared));
    QCOMPARE(readOnly[QStringLiteral("x")].asInt(), 1);

    // The mutable form adds a null entry, in this bag only.
    QVERIFY(bag[QStringLiteral("added")].isNull());
    QCOMPARE(bag.size(), 2);
    QVERIFY(bag.contains(QStringLiteral("added")));
    QCOMPARE(shared.size(), 1);

    // Assigns through the returned reference, so the null entry made above takes on the double
    // kind in place.
    bag[QStringLiteral("added")] = 2.5;
    QCOMPARE(bag.value(QStringLiteral("added")).asDouble(), 2.5);
}

void tst_ZORCommandParam::copiesAreIndependent_data()
{
    QTest::addColumn<bool>("changeCopy");
    QTest::addColumn<bool>("bySubscript");

    QTest::newRow("addParam on the copy") << true << false;
    QTest::newRow("addParam on the original") << false << false;
    QTest::newRow("subscript on the copy") << true << true;
    QTest::newRow("subscript on the original") << false << true;
}

void tst_ZORCommandParam::copiesAreIndependent()
{
    QFETCH(bool, changeCopy);
    QFETCH(bool, bySubscript);

    ZORCommandParam original;
    original.addParam(QStringLiteral("name"), QStringLiteral("wall"));
    original.addParam(QStringLiteral("count"), 3);
    // Copy construction and assignment are separate paths, so both are checked to share the tree
    // before anything is written.
    ZORCommandParam copy(original);
    ZORCommandParam assigned;
    assigned = original;
    QVERIFY(copy.isSharedWith(original));
    QVERIFY(assigned.isSharedWith(original));

    // The two references give the bags their roles, so the same checks cover a change to either
    // side.
    ZORCommandParam &changed = changeCopy ? copy : original;
    const ZORCommandParam &other = changeCopy ? original : copy;
    if (bySubscript)
        changed[QStringLiteral("count")] = 4;
    else
        changed.addParam(QStringLiteral("count"), 4);

    QCOMPARE(changed.value(QStringLiteral("count")).asInt(), 4);
    QCOMPARE(other.value(QStringLiteral("count")).asInt(), 3);
    // The third bag is not written to in any row, so it keeps 3 whichever side changed.
    QCOMPARE(assigned.value(QStringLiteral("count")).asInt(), 3);
    QVERIFY(!changed.isSharedWith(other));
    QVERIFY(!(changed == other));
}

void tst_ZORCommandParam::bagEquality_data()
{
    QTest::addColumn<ZORCommandParam>("a");
    QTest::addColumn<ZORCommandParam>("b");
    QTest::addColumn<bool>("equal");

    const QString w = QStringLiteral("w");
    const QString n = QStringLiteral("n");
    const double nan = std::numeric_limits<double>::quiet_NaN();

    QTest::newRow("empty") << ZORCommandParam() << ZORCommandParam() << true;
    QTest::newRow("same entries") << bagOf({ { w, V(1.0) }, { n, V(QStringLiteral("a")) } })
                                  << bagOf({ { w, V(1.0) }, { n, V(QStringLiteral("a")) } })
                                  << true;
    // The difference of 5e-8 lies within the tolerance of 1e-7; the 2e-7 of the next row lies
    // outside it.
    QTest::newRow("double off by 5e-8") << bagOf({ { w, V(1.0) }, { n, V(2) } })
                                        << bagOf({ { w, V(1.00000005) }, { n, V(2) } }) << true;
    QTest::newRow("double off by 2e-7") << bagOf({ { w, V(1.0) } })
                                        << bagOf({ { w, V(1.0000002) } }) << false;
    QTest::newRow("int and int64") << bagOf({ { w, V(7) } }) << bagOf({ { w, V(qint64(7)) } })
                                   << true;
    QTest::newRow("int and double") << bagOf({ { w, V(7) } }) << bagOf({ { w, V(7.0) } })
                                    << false;
    QTest::newRow("name case") << bagOf({ { w, V(1) } }) << bagOf({ { "W", V(1) } }) << false;
    // The extra entry holds a null value, yet it still counts: a null entry is not the same as an
    // absent name.
    QTest::newRow("one more entry") << bagOf({ { w, V(1) } })
                                    << bagOf({ { w, V(1) }, { n, V() } }) << false;
    QTest::newRow("NaN, unshared") << bagOf({ { w, V(nan) } }) << bagOf({ { w, V(nan) } })
                                   << false;
    // Bags that share their tree are equal at once, without comparing values.
    const ZORCommandParam nanBag = bagOf({ { w, V(nan) } });
    // Both columns receive copies of one bag, so they share its tree. Building the bag twice, as
    // in the row before, would give the opposite answer.
    QTest::newRow("NaN, shared") << nanBag << nanBag << true;
}

void tst_ZORCommandParam::bagEquality()
{
    QFETCH(ZORCommandParam, a);
    QFETCH(ZORCommandParam, b);
    QFETCH(bool, equal);

    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
    QCOMPARE(a != b, !equal);
}

// These members come from the library's exported instantiation of the map, among
// them the ones that compare values with the tolerant equality.
void tst_ZORCommandParam::mapMembersFromTheLibrary()
{
    ZORCommandParam bag;
    bag.addParam(QStringLiteral("a"), 1.0);
    bag.addParam(QStringLiteral("b"), QStringLiteral("text"));
    bag.addParam(QStringLiteral("c"), 1.0);

    const std::map<QString, V> standard = bag.toStdMap();
    QCOMPARE(int(standard.size()), 3);
    QCOMPARE(standard.at(QStringLiteral("b")).asString(), QStringLiteral("text"));
    const QMap<QString, V> back(standard);
    QVERIFY(back == bag);

    // "a" and "c" both match within the tolerance, and the lookup by value returns the first in
    // key order.
    QCOMPARE(bag.key(V(1.00000005)), QStringLiteral("a"));
    // The int 1 differs in kind from the stored doubles 1.0, so nothing matches and the given
    // default comes back.
    QCOMPARE(bag.key(V(1), QStringLiteral("none")), QStringLiteral("none"));
    QCOMPARE(bag.keys(V(0.99999995)), (QStringList{ "a", "c" }));
    QCOMPARE(bag.values().size(), 3);

    // The first call returns the value as it removes the entry. The two removals of "c" then
    // report 1 and 0, leaving only "a".
    QVERIFY(bag.take(QStringLiteral("b")) == V(QStringLiteral("text")));
    QCOMPARE(bag.remove(QStringLiteral("c")), 1);
    QCOMPARE(bag.remove(QStringLiteral("c")), 0);
    QCOMPARE(bag.keys(), QStringList{ "a" });

    // Listed as z, y but kept sorted, so y is first and z, holding true, is last.
    const QMap<QString, V> listed{ { QStringLiteral("z"), V(true) }, { QStringLiteral("y"), V() } };
    QCOMPARE(listed.firstKey(), QStringLiteral("y"));
    QVERIFY(listed.last() == V(true));
}

QTEST_GUILESS_MAIN(tst_ZORCommandParam)
#include "tst_zorcommandparam.moc"
