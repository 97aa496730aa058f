// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The public enumerations carry their names at run time: a host logs or shows an
// outcome by name, and a reordered or renamed enumerator shows up here.
#include "IPLKMessageAcceptor.h"
#include "PLKMessageAcceptor.h"
#include "ZORCommandParamValue.h"
#include "ZORPLKReply.h"

#include <QMetaEnum>
#include <QtTest>

Q_DECLARE_METATYPE(QMetaEnum)

namespace {

// "Name=value" for every key, in declaration order.
QStringList keysOf(const QMetaEnum &meta)
{
    QStringList keys;
    for (int i = 0; i < meta.keyCount(); ++i)
        keys << QStringLiteral("%1=%2").arg(QLatin1String(meta.key(i))).arg(meta.value(i));
    return keys;
}

} // namespace

class tst_PublicEnums : public QObject
{
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void debugShowsTheName();
};

void tst_PublicEnums::names_data()
{
    QTest::addColumn<QMetaEnum>("meta");
    QTest::addColumn<QString>("qualifiedName");
    QTest::addColumn<bool>("scoped");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("LostReason") << QMetaEnum::fromType<IPLKMessageAcceptor::LostReason>()
        << "IPLKMessageAcceptor::LostReason" << true
        << QStringList { "NotSent=0", "LinkEnded=1" };
    QTest::newRow("Outcome") << QMetaEnum::fromType<PLKMessageAcceptor::Outcome>()
        << "PLKMessageAcceptor::Outcome" << true
        << QStringList { "NotWaited=0", "Waiting=1", "Answered=2", "TimedOut=3", "LinkEnded=4",
                         "NotSent=5", "ApplicationQuit=6", "AlreadyWaiting=7" };
    QTest::newRow("reply's Outcome") << QMetaEnum::fromType<ZORPLKReply::Outcome>()
        << "ZORPLKReply::Outcome" << true
        << QStringList { "Pending=0", "Answered=1", "TimedOut=2", "NotSent=3", "LinkEnded=4",
                         "Aborted=5" };
    // The kinds are fixed numbers: a command may store them.
    QTest::newRow("Type") << QMetaEnum::fromType<ZORCommandParamValue::Type>()
        << "ZORCommandParamValue::Type" << false
        << QStringList { "Null=0", "Bool=1", "Int=2", "Double=3", "Pointer=4", "String=5" };
}

void tst_PublicEnums::names()
{
    QFETCH(QMetaEnum, meta);
    QFETCH(QString, qualifiedName);
    QFETCH(bool, scoped);
    QFETCH(QStringList, keys);

    QVERIFY(meta.isValid());
    QCOMPARE(QStringLiteral("%1::%2").arg(QLatin1String(meta.scope()), QLatin1String(meta.name())),
             qualifiedName);
    QCOMPARE(meta.isScoped(), scoped);
    QCOMPARE(keysOf(meta), keys);
    // Each name leads back to its value, so a host can also read one from text.
    for (int i = 0; i < meta.keyCount(); ++i) {
        bool ok = false;
        QCOMPARE(meta.keyToValue(meta.key(i), &ok), meta.value(i));
        QVERIFY(ok);
    }
}

void tst_PublicEnums::debugShowsTheName()
{
    QString text;
    QDebug(&text) << PLKMessageAcceptor::Outcome::LinkEnded
                  << IPLKMessageAcceptor::LostReason::NotSent << ZORCommandParamValue::String;
    QVERIFY2(text.contains(QLatin1String("LinkEnded")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("NotSent")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("String")), qPrintable(text));
}

QTEST_GUILESS_MAIN(tst_PublicEnums)
#include "tst_publicenums.moc"
