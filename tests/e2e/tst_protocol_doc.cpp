// The category table of docs/protocol.md against the library's catalogue: the
// enumeration of category numbers, read here on its own, and the name table that
// plk-peer is built with. A category added, renumbered or renamed in one place and
// not the others fails here.

#include "ZORCatalogueNames.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

using Table = QMap<QString, QString>; // class name -> category text

QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// ZOR4_<Subject> = N names the class ZORToPLK<Subject>Message.
Table fromEnumeration(const QString &header)
{
    Table table;
    const QRegularExpression enumerator(QStringLiteral("\\bZOR4_(\\w+)\\s*=\\s*([^,\\s}]+)"));
    auto it = enumerator.globalMatch(header);
    while (it.hasNext()) {
        const auto m = it.next();
        table.insert(QStringLiteral("ZORToPLK%1Message").arg(m.captured(1)), m.captured(2));
    }
    return table;
}

// Rows of the guide's category table: | number | `Class` | ... |
Table fromGuide(const QString &guide)
{
    Table table;
    const QRegularExpression row(
        QStringLiteral("^\\|\\s*([^|]+?)\\s*\\|\\s*`(ZORToPLK\\w+Message)`\\s*\\|"),
        QRegularExpression::MultilineOption);
    auto it = row.globalMatch(guide);
    while (it.hasNext()) {
        const auto m = it.next();
        table.insert(m.captured(2), m.captured(1));
    }
    return table;
}

} // namespace

class tst_protocol_doc : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void guideMatchesCatalogue();
    void namesMatchEnumeration();
    void everyClassIsInTheLibrary();
};

void tst_protocol_doc::guideMatchesCatalogue()
{
    const QString guide = readFile(QStringLiteral(PROTOCOL_DOC));
    QVERIFY2(!guide.isEmpty(), PROTOCOL_DOC);
    Table expected = fromEnumeration(readFile(QStringLiteral(CATEGORY_HEADER)));
    QVERIFY(expected.size() >= 27);
    // The one class without a number of its own sends under its caller's category.
    expected.insert(QStringLiteral("ZORToPLKFileMessage"), QStringLiteral("given by the caller"));

    const Table documented = fromGuide(guide);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(documented.value(it.key()) == it.value(),
            qPrintable(QStringLiteral("%1: the guide says \"%2\", the catalogue %3")
                           .arg(it.key(), documented.value(it.key(), QStringLiteral("nothing")),
                               it.value())));
    for (auto it = documented.cbegin(); it != documented.cend(); ++it)
        QVERIFY2(expected.contains(it.key()),
            qPrintable(
                QStringLiteral("the guide lists %1, which the catalogue lacks").arg(it.key())));
}

void tst_protocol_doc::namesMatchEnumeration()
{
    const Table expected = fromEnumeration(readFile(QStringLiteral(CATEGORY_HEADER)));
    Table built;
    int previous = std::numeric_limits<int>::min();
    for (const auto &entry : ZORCatalogueNames::entries()) {
        QVERIFY2(entry.category > previous, "entries are ascending and unique");
        previous = entry.category;
        built.insert(QString::fromLatin1(entry.className), QString::number(entry.category));
        QCOMPARE(
            ZORCatalogueNames::className(entry.category), QString::fromLatin1(entry.className));
    }
    QCOMPARE(built, expected);
    QVERIFY(ZORCatalogueNames::className(10001).isNull());
    QVERIFY(ZORCatalogueNames::className(0).isNull());
}

// Each documented class exists as the library's message: its own header, declaring
// the exported class, that uses the enumerator of its category.
void tst_protocol_doc::everyClassIsInTheLibrary()
{
    const Table documented = fromGuide(readFile(QStringLiteral(PROTOCOL_DOC)));
    QVERIFY(!documented.isEmpty());
    for (auto it = documented.cbegin(); it != documented.cend(); ++it) {
        const QString header = readFile(QStringLiteral(MESSAGES_DIR "/%1.h").arg(it.key()));
        QVERIFY2(header.contains(QStringLiteral("class ZOR4SOCKET_EXPORT %1 ").arg(it.key())),
            qPrintable(it.key() + QStringLiteral(": no exported class in messages/")));
        if (it.key() == QLatin1String("ZORToPLKFileMessage"))
            continue;
        const QString subject = it.key().mid(8, it.key().size() - 8 - 7);
        const QString source = readFile(QStringLiteral(MESSAGES_DIR "/%1.cpp").arg(it.key()));
        const QRegularExpression enumerator(QStringLiteral("\\bZOR4_%1\\b").arg(subject));
        QVERIFY2(source.contains(enumerator),
            qPrintable(it.key() + QStringLiteral(" does not use ZOR4_") + subject));
    }
}

QTEST_APPLESS_MAIN(tst_protocol_doc)
#include "tst_protocol_doc.moc"
