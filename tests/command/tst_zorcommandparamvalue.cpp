// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORCommandParam.h"
#include "ZORCommandParamValue.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <type_traits>

// Makes the value usable as a table column. The declaration has to come before the first
// addColumn<V> or QFETCH(V) in this program.
Q_DECLARE_METATYPE(ZORCommandParamValue)

// None of the calls a host makes may become ambiguous (an ambiguous call is not
// constructible): the string-literal overloads must leave these alone.
static_assert(std::is_constructible<ZORCommandParamValue, std::nullptr_t>::value, "nullptr");
// Four characters because "abc" has the type const char[4], its terminating zero included.
static_assert(std::is_constructible<ZORCommandParamValue, const char (&)[4]>::value, "literal");
static_assert(std::is_constructible<ZORCommandParamValue, const char *>::value, "const char *");
// Being constructible says nothing about the resulting kind: the "char * is a pointer" row checks
// that this one becomes an address and not text.
static_assert(std::is_constructible<ZORCommandParamValue, char *>::value, "char *");
static_assert(std::is_constructible<ZORCommandParamValue, int>::value, "int");
static_assert(std::is_constructible<ZORCommandParamValue, char>::value, "char");
static_assert(std::is_constructible<ZORCommandParamValue, float>::value, "float");
static_assert(std::is_assignable<ZORCommandParamValue &, std::nullptr_t>::value, "= nullptr");
static_assert(std::is_assignable<ZORCommandParamValue &, const char (&)[4]>::value, "= literal");
static_assert(std::is_assignable<ZORCommandParamValue &, const char *>::value, "= const char *");
// The trait sees only the type int. A literal 0 is also a null pointer constant, which a trait
// cannot express, so the "assigned 0" row covers that case.
static_assert(std::is_assignable<ZORCommandParamValue &, int>::value, "= 0");
// is_constructible would also accept an explicit constructor; only is_convertible proves that a
// literal can be passed where a value is expected.
static_assert(std::is_convertible<const char (&)[4], ZORCommandParamValue>::value,
              "a literal converts implicitly, as in bag.insert(\"k\", \"v\")");

namespace {

using V = ZORCommandParamValue;

// Every test that answers true, as tags; exactly one is expected.
QList<int> kinds(const V &v)
{
    // The tests are separate ifs, not an else chain, so an overlap gives two tags and a gap gives
    // an empty list. Either one fails a comparison with a one-element list.
    QList<int> result;
    if (v.isNull())
        result << V::Null;
    if (v.isBool())
        result << V::Bool;
    if (v.isInt())
        result << V::Int;
    if (v.isDouble())
        result << V::Double;
    if (v.isPointer())
        result << V::Pointer;
    if (v.isString())
        result << V::String;
    return result;
}

// Gives the pointer rows a non-null address. With static storage it stays valid from the building
// of the rows to the tests that read them.
int anchor;
void *const somewhere = &anchor;

} // namespace

class tst_ZORCommandParamValue : public QObject
{
    Q_OBJECT
private slots:
    void getters_data();
    void getters();
    void equality_data();
    void equality();
    void acrossKinds_data();
    void acrossKinds();
    void assignment_data();
    void assignment();
    void stringLiterals_data();
    void stringLiterals();
    void unsignedBeyondInt64_data();
    void unsignedBeyondInt64();
};

void tst_ZORCommandParamValue::getters_data()
{
    // Each row lists the kind and then the answer of every getter. A getter asked for another kind
    // gives its zero: false, 0, 0.0, a null address or a null text. It does not convert.
    QTest::addColumn<V>("value");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("asBool");
    QTest::addColumn<int>("asInt");
    QTest::addColumn<qint64>("asInt64");
    QTest::addColumn<double>("asDouble");
    QTest::addColumn<quintptr>("asPointer");
    QTest::addColumn<QString>("asString");

    const quintptr addr = reinterpret_cast<quintptr>(somewhere);
    // The low 32 bits hold 5 and the next bit is set, so asInt() gives 5 while asInt64() keeps
    // 4294967301.
    const qint64 low5 = (qint64(1) << 32) + 5;
    const qint64 min64 = std::numeric_limits<qint64>::min();
    const int min32 = std::numeric_limits<int>::min();

    // kind, bool, int, int64, double, pointer, string
    QTest::newRow("default") << V() << int(V::Null) << false << 0 << qint64(0) << 0.0
                             << quintptr(0) << QString();
    QTest::newRow("bool true") << V(true) << int(V::Bool) << true << 0 << qint64(0) << 0.0
                               << quintptr(0) << QString();
    QTest::newRow("bool false") << V(false) << int(V::Bool) << false << 0 << qint64(0) << 0.0
                                << quintptr(0) << QString();
    QTest::newRow("int 1 is no bool") << V(1) << int(V::Int) << false << 1 << qint64(1) << 0.0
                                      << quintptr(0) << QString();
    QTest::newRow("int -1 sign-extends") << V(-1) << int(V::Int) << false << -1 << qint64(-1)
                                         << 0.0 << quintptr(0) << QString();
    QTest::newRow("int64 2^32+5 truncates") << V(low5) << int(V::Int) << false << 5 << low5
                                            << 0.0 << quintptr(0) << QString();
    // The low half is 0x80000000, which reads as -2147483648 in a signed int.
    QTest::newRow("int64 2^31 wraps") << V(qint64(1) << 31) << int(V::Int) << false << min32
                                      << (qint64(1) << 31) << 0.0 << quintptr(0) << QString();
    // Only the top bit of the 64 is set, so the low half, and with it asInt(), is 0.
    QTest::newRow("int64 min") << V(min64) << int(V::Int) << false << 0 << min64 << 0.0
                               << quintptr(0) << QString();
    // asInt() gives 0 here, not a rounded 2 or 3.
    QTest::newRow("double 2.5 is no int") << V(2.5) << int(V::Double) << false << 0 << qint64(0)
                                          << 2.5 << quintptr(0) << QString();
    QTest::newRow("pointer") << V(somewhere) << int(V::Pointer) << false << 0 << qint64(0)
                             << 0.0 << addr << QString();
    // A null address is still of the pointer kind, and the null string below is still of the
    // string kind. Only a value without any payload is of the null kind.
    QTest::newRow("null pointer") << V(static_cast<void *>(nullptr)) << int(V::Pointer) << false
                                  << 0 << qint64(0) << 0.0 << quintptr(0) << QString();
    QTest::newRow("string 42 is no number") << V(QStringLiteral("42")) << int(V::String) << false
                                            << 0 << qint64(0) << 0.0 << quintptr(0) << "42";
    QTest::newRow("null string") << V(QString()) << int(V::String) << false << 0 << qint64(0)
                                 << 0.0 << quintptr(0) << QString();
    QTest::newRow("copy of a string") << V(V(QStringLiteral("x"))) << int(V::String) << false
                                      << 0 << qint64(0) << 0.0 << quintptr(0) << "x";
    // The other integer types are the integer kind too, not ambiguous.
    const qint64 max64 = std::numeric_limits<qint64>::max();
    // asInt() wraps to 4000000000 - 4294967296 = -294967296; asInt64() keeps the positive number.
    QTest::newRow("unsigned 4000000000")
        << V(4000000000u) << int(V::Int) << false << int(qint64(4000000000) - (qint64(1) << 32))
        << qint64(4000000000) << 0.0 << quintptr(0) << QString();
    QTest::newRow("long -7") << V(-7L) << int(V::Int) << false << -7 << qint64(-7) << 0.0
                             << quintptr(0) << QString();
    QTest::newRow("unsigned long 5")
        << V(5UL) << int(V::Int) << false << 5 << qint64(5) << 0.0 << quintptr(0) << QString();
    QTest::newRow("std::size_t 12") << V(std::size_t(12)) << int(V::Int) << false << 12
                                    << qint64(12) << 0.0 << quintptr(0) << QString();
    // All 63 lower bits are set, so the low half is all ones and asInt() gives -1.
    QTest::newRow("quint64 at the qint64 maximum")
        << V(quint64(max64)) << int(V::Int) << false << -1 << max64 << 0.0 << quintptr(0)
        << QString();
}

void tst_ZORCommandParamValue::getters()
{
    QFETCH(V, value);
    QFETCH(int, kind);

    // Checked apart from type() below, so that the is...() tests and the tag must agree with each
    // other and with the row.
    QCOMPARE(kinds(value), QList<int>{ kind });
    QCOMPARE(int(value.type()), kind);
    // QTEST compares with the column of the given name, so these strings must match the addColumn
    // names above.
    QTEST(value.asBool(), "asBool");
    QTEST(value.asInt(), "asInt");
    QTEST(value.asInt64(), "asInt64");
    QTEST(value.asDouble(), "asDouble");
    QTEST(reinterpret_cast<quintptr>(value.asPointer()), "asPointer");
    QTEST(value.asString(), "asString");
    // The text is null for every kind but string, never merely empty.
    if (kind != V::String)
        QVERIFY(value.asString().isNull());
}

void tst_ZORCommandParamValue::equality_data()
{
    QTest::addColumn<V>("a");
    QTest::addColumn<V>("b");
    QTest::addColumn<bool>("equal");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    int other = 0;

    QTest::newRow("null, null") << V() << V() << true;
    QTest::newRow("true, true") << V(true) << V(true) << true;
    QTest::newRow("true, false") << V(true) << V(false) << false;
    QTest::newRow("int 7, int64 7") << V(7) << V(qint64(7)) << true;
    QTest::newRow("int -1, int64 -1") << V(-1) << V(qint64(-1)) << true;
    // Equal in their low 32 bits only; a comparison made through int would call them equal.
    QTest::newRow("int 5, int64 2^32+5") << V(5) << V((qint64(1) << 32) + 5) << false;
    QTest::newRow("1.0, 1.00000005") << V(1.0) << V(1.00000005) << true;
    QTest::newRow("1.0, 1.0000002") << V(1.0) << V(1.0000002) << false;
    // A difference of exactly 1e-7 still counts as equal.
    QTest::newRow("0.0, 1e-7 (bound included)") << V(0.0) << V(1e-7) << true;
    // The values differ by a factor of 50 but only by 4.9e-8, and it is the difference that
    // counts.
    QTest::newRow("1e-9, 5e-8 (absolute)") << V(1e-9) << V(5e-8) << true;
    // Near 1e12 neighbouring doubles are about 0.00012 apart, far more than 1e-7, so there only
    // identical doubles are equal.
    QTest::newRow("1e12, next double (not relative)")
            << V(1e12) << V(std::nextafter(1e12, 2e12)) << false;
    QTest::newRow("-0.0, 0.0") << V(-0.0) << V(0.0) << true;
    QTest::newRow("NaN, NaN") << V(nan) << V(nan) << false;
    QTest::newRow("NaN, 1.0") << V(nan) << V(1.0) << false;
    // inf - inf is NaN, which lies within no tolerance, so an infinity is not even equal to
    // itself.
    QTest::newRow("inf, inf") << V(inf) << V(inf) << false;
    QTest::newRow("-inf, -inf") << V(-inf) << V(-inf) << false;
    QTest::newRow("inf, max") << V(inf) << V(std::numeric_limits<double>::max()) << false;
    QTest::newRow("same address") << V(somewhere) << V(somewhere) << true;
    // Both addresses point to an int holding 0, so this row would fail if the contents were
    // compared instead of the addresses.
    QTest::newRow("other address") << V(somewhere) << V(static_cast<void *>(&other)) << false;
    QTest::newRow("abc, abc") << V(QStringLiteral("abc")) << V(QStringLiteral("abc")) << true;
    QTest::newRow("abc, ABC") << V(QStringLiteral("abc")) << V(QStringLiteral("ABC")) << false;
    // Equality does not tell null text from empty text, which is why other tests check isNull()
    // separately.
    QTest::newRow("null string, empty string") << V(QString()) << V(QLatin1String("")) << true;
}

void tst_ZORCommandParamValue::equality()
{
    QFETCH(V, a);
    QFETCH(V, b);
    QFETCH(bool, equal);

    // Asked in both orders and through both operators, since a tolerant or kind-dependent
    // comparison could easily answer differently from one side.
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
    QCOMPARE(a != b, !equal);
    QCOMPARE(b != a, !equal);
}

// Values of different kinds are unequal even where their payloads agree: all zero,
// or all "one".
void tst_ZORCommandParamValue::acrossKinds_data()
{
    QTest::addColumn<V>("a");
    QTest::addColumn<V>("b");

    const QList<QPair<const char *, V>> zeros = {
        { "null", V() },
        { "false", V(false) },
        { "int 0", V(0) },
        { "0.0", V(0.0) },
        { "null pointer", V(static_cast<void *>(nullptr)) },
        { "null string", V(QString()) },
    };
    const QList<QPair<const char *, V>> ones = {
        { "true", V(true) },
        { "int 1", V(1) },
        { "1.0", V(1.0) },
        { "pointer 1", V(reinterpret_cast<void *>(quintptr(1))) },
        { "string 1", V(QStringLiteral("1")) },
    };
    for (const auto &set : { zeros, ones }) {
        for (const auto &left : set) {
            for (const auto &right : set) {
                // Compares the label pointers, not their text. Both loops walk the same list, so
                // the pointers match just where an entry meets itself. Each other pair appears in
                // both orders: 6 * 5 + 5 * 4 = 50 rows.
                if (left.first != right.first)
                    QTest::addRow("%s, %s", left.first, right.first) << left.second
                                                                     << right.second;
            }
        }
    }
}

void tst_ZORCommandParamValue::acrossKinds()
{
    QFETCH(V, a);
    QFETCH(V, b);

    QVERIFY(!(a == b));
    QVERIFY(a != b);
}

// Every assignment leaves exactly the state that the constructor of the new kind
// builds: above all, the text of an earlier string is dropped.
void tst_ZORCommandParamValue::assignment_data()
{
    QTest::addColumn<V>("start");
    // A code for the switch in assignment(), which holds the assigned values itself. A change to a
    // number there, such as 12 or 0.25, must be repeated in the expected column.
    QTest::addColumn<int>("assign");
    QTest::addColumn<V>("expected");

    const V text(QStringLiteral("old text"));
    QTest::newRow("string, then int") << text << 0 << V(12);
    // 2^40 has only zeros in its low 32 bits, so an assignment that went through int would leave
    // 0.
    QTest::newRow("string, then int64") << text << 1 << V(qint64(1) << 40);
    QTest::newRow("string, then double") << text << 2 << V(0.25);
    QTest::newRow("string, then pointer") << text << 3 << V(somewhere);
    QTest::newRow("string, then bool") << text << 4 << V(true);
    QTest::newRow("string, then null value") << text << 5 << V();
    QTest::newRow("string, then string") << text << 6 << V(QStringLiteral("new"));
    QTest::newRow("int, then string") << V(3) << 6 << V(QStringLiteral("new"));
    QTest::newRow("double, then bool") << V(1.5) << 4 << V(true);
    // -1 sets all 64 bits. If the int assignment wrote only the low half, asInt64() would not come
    // back as 12.
    QTest::newRow("int64, then int") << V(qint64(-1)) << 0 << V(12);
}

void tst_ZORCommandParamValue::assignment()
{
    QFETCH(V, start);
    QFETCH(int, assign);
    QFETCH(V, expected);

    // Works on a copy, so that the fetched start value can be examined at the end.
    V value = start;
    // The return type must be spelled out: a deduced one would drop the reference and return a
    // copy, and the address check below would fail.
    V &result = [&]() -> V & {
        switch (assign) {
        case 0:
            return value = 12;
        case 1:
            return value = qint64(1) << 40;
        case 2:
            return value = 0.25;
        case 3:
            return value = somewhere;
        case 4:
            return value = true;
        case 5:
            return value = V();
        default:
            return value = QStringLiteral("new");
        }
    }();

    QCOMPARE(&result, &value);
    QCOMPARE(kinds(value), kinds(expected));
    QVERIFY(value == expected);
    // Looks past equality for remains of the earlier state: text that survived a string, then the
    // integer and bool payloads.
    QCOMPARE(value.asString().isNull(), !expected.isString());
    QCOMPARE(value.asInt64(), expected.asInt64());
    QCOMPARE(value.asBool(), expected.asBool());
    // The source keeps its own state.
    QCOMPARE(kinds(start).size(), 1);
    QVERIFY(start == V(start));
}

// A string literal or a const char * used to convert to bool and store true. They
// give strings now, and the neighbouring calls keep their meaning.
void tst_ZORCommandParamValue::stringLiterals_data()
{
    QTest::addColumn<V>("value");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");

    const char *pointer = "from a pointer";
    // A typed null pointer. The bare nullptr has a type of its own and gives the pointer kind,
    // while this one gives the string kind with a null text.
    const char *const nullText = nullptr;
    char writable[] = "writable";

    QTest::newRow("literal") << V("abc") << int(V::String) << "abc";
    // The text must be empty but not null, unlike that of the null const char * row;
    // stringLiterals() compares isNull() to tell them apart.
    QTest::newRow("empty literal") << V("") << int(V::String) << "";
    // The bytes c3 a4 are the UTF-8 form of U+00E4, so the text has six characters. Read as
    // Latin-1 it would have seven.
    QTest::newRow("utf-8 literal") << V("Wand \xc3\xa4") << int(V::String)
                                   << QString(QStringLiteral("Wand ") + QChar(0xe4));
    QTest::newRow("const char *") << V(pointer) << int(V::String) << "from a pointer";
    QTest::newRow("null const char *") << V(nullText) << int(V::String) << QString();
    QTest::newRow("nullptr is a pointer") << V(nullptr) << int(V::Pointer) << QString();
    QTest::newRow("0 is an int") << V(0) << int(V::Int) << QString();
    QTest::newRow("true is a bool") << V(true) << int(V::Bool) << QString();
    // Only const char * is text: a writable buffer is an address, as before.
    QTest::newRow("char * is a pointer") << V(writable) << int(V::Pointer) << QString();

    // One variable serves the next four rows. Each row copies it when built, so the later
    // assignments do not alter rows already made, and each assignment starts from a different
    // kind.
    V assigned(5);
    assigned = "assigned";
    QTest::newRow("assigned literal") << assigned << int(V::String) << "assigned";
    assigned = pointer;
    QTest::newRow("assigned const char *") << assigned << int(V::String) << "from a pointer";
    assigned = nullptr;
    QTest::newRow("assigned nullptr") << assigned << int(V::Pointer) << QString();
    // The literal 0 could also stand for a null pointer; it has to stay an integer, even when
    // assigned over a pointer.
    assigned = 0;
    QTest::newRow("assigned 0") << assigned << int(V::Int) << QString();

    // Repeats the checks through the bag, whose addParam has overloads of its own. The subscript
    // goes through the value's assignment, and insert() needs the implicit conversion from a
    // literal.
    ZORCommandParam bag;
    bag.addParam(QStringLiteral("literal"), "abc");
    bag.addParam(QStringLiteral("pointer"), pointer);
    bag.addParam(QStringLiteral("nullptr"), nullptr);
    bag.addParam(QStringLiteral("zero"), 0);
    bag.addParam(QStringLiteral("true"), true);
    bag[QStringLiteral("subscript")] = "by subscript";
    bag.insert(QStringLiteral("insert"), "by insert");
    QTest::newRow("addParam literal") << bag.value("literal") << int(V::String) << "abc";
    QTest::newRow("addParam const char *") << bag.value("pointer") << int(V::String)
                                           << "from a pointer";
    QTest::newRow("addParam nullptr") << bag.value("nullptr") << int(V::Pointer) << QString();
    QTest::newRow("addParam 0") << bag.value("zero") << int(V::Int) << QString();
    QTest::newRow("addParam true") << bag.value("true") << int(V::Bool) << QString();
    QTest::newRow("subscript literal") << bag.value("subscript") << int(V::String)
                                       << "by subscript";
    QTest::newRow("insert literal") << bag.value("insert") << int(V::String) << "by insert";
}

void tst_ZORCommandParamValue::stringLiterals()
{
    QFETCH(V, value);
    QFETCH(int, kind);
    QFETCH(QString, text);

    QCOMPARE(kinds(value), QList<int>{ kind });
    QCOMPARE(int(value.type()), kind);
    QCOMPARE(value.asString(), text);
    // QCOMPARE treats a null and an empty QString as equal, so the null state needs its own check.
    QCOMPARE(value.asString().isNull(), text.isNull());
    // Catches a pointer that decays to bool: any non-null address would convert to true.
    QVERIFY(!value.asBool() || kind == V::Bool);
}

// An unsigned value past the qint64 range is never wrapped to a negative number: the
// constructor gives a null value and the assignment changes nothing, each with a
// warning.
enum class UnsignedType { Long, LongLong };
Q_DECLARE_METATYPE(UnsignedType)

// Each unsigned type of 64 bits has its own overloads: unsigned long (LP64 Linux) as
// well as unsigned long long (quint64).
void tst_ZORCommandParamValue::unsignedBeyondInt64_data()
{
    QTest::addColumn<UnsignedType>("type");
    QTest::newRow("unsigned long long") << UnsignedType::LongLong;
    QTest::newRow("unsigned long") << UnsignedType::Long;
}

void tst_ZORCommandParamValue::unsignedBeyondInt64()
{
    QFETCH(UnsignedType, type);
    if (type == UnsignedType::Long && sizeof(unsigned long) < sizeof(qint64))
        QSKIP("unsigned long has 32 bits here: every value of it fits");
    const auto value = [type](quint64 v) {
        return type == UnsignedType::Long ? V(static_cast<unsigned long>(v))
                                          : V(static_cast<unsigned long long>(v));
    };
    const quint64 justPast = quint64(std::numeric_limits<qint64>::max()) + 1;
    QTest::ignoreMessage(QtWarningMsg,
        "ZORCommandParamValue: 9223372036854775808 does not fit a signed 64-bit integer: not "
        "stored");
    const V beyond = value(justPast);
    QVERIFY(beyond.isNull());
    QCOMPARE(beyond.asInt64(), qint64(0));

    V kept(3);
    QTest::ignoreMessage(QtWarningMsg,
        "ZORCommandParamValue::operator=: 18446744073709551615 does not fit a signed 64-bit "
        "integer: not stored");
    if (type == UnsignedType::Long)
        kept = static_cast<unsigned long>(std::numeric_limits<quint64>::max());
    else
        kept = static_cast<unsigned long long>(std::numeric_limits<quint64>::max());
    QVERIFY(kept.isInt());
    QCOMPARE(kept.asInt64(), qint64(3));
}

// Generates a main() with a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_ZORCommandParamValue)
#include "tst_zorcommandparamvalue.moc"
