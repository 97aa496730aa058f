// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The documents against the code that defines what they state. The category table
// of docs/protocol.md against the library's catalogue: the enumeration of category
// numbers, read here on its own, and the name table that plk-peer is built with. The
// guide's examples of field readings and packet dumps against the library's codec and
// line parser; the scenario reference of plk-peer against its parser; that a statement
// several documents need stands in one of them; and the links between the documents.

#include "CatalogueNames.h"
#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"
#include "script/ScriptParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

namespace {

using Table = QMap<QString, QString>; // class name -> category text

// A file that cannot be opened gives the same empty text as an empty one, so the callers test for
// emptiness or for content they need. Text mode turns CRLF into LF, which section() relies on when
// it compares whole lines.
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
    // An enumerator counts here if it has an explicit value; the value is taken as text up to a
    // comma, blank or closing brace. "ZOR4_SyncProjectInfo = 10021," gives the key
    // ZORToPLKSyncProjectInfoMessage with the text "10021".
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
    // The header and separator rows of the table fall away by themselves, since the second cell
    // must be a class name in backticks. The first cell is captured without its surrounding
    // blanks.
    const QRegularExpression row(
        QStringLiteral("^\\|\\s*([^|]+?)\\s*\\|\\s*`(ZORToPLK\\w+Message)`\\s*\\|"),
        QRegularExpression::MultilineOption);
    auto it = row.globalMatch(guide);
    while (it.hasNext()) {
        const auto m = it.next();
        // The captures are swapped on purpose: the class is the second column but the key, so that
        // this table can be compared with that of fromEnumeration().
        table.insert(m.captured(2), m.captured(1));
    }
    return table;
}

// A cell of the guide's field table, written as a C string: "18\t\0", "\u00a042".
QString unescape(const QString &text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar e = text.at(++i);
        switch (e.unicode()) {
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 'v':
            out += QLatin1Char('\v');
            break;
        case 'f':
            out += QLatin1Char('\f');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '0':
            // One NUL, whatever follows: "\012" becomes NUL, '1', '2', not the octal escape that C
            // would read.
            out += QChar(0);
            break;
        case 'u':
            out += QChar(text.mid(i + 1, 4).toUShort(nullptr, 16));
            i += 4;
            break;
        default:
            // The escaped character stands for itself, which covers an escaped quote or backslash.
            out += e;
            break;
        }
    }
    return out;
}

// What the codec made of some bytes: the lines it handed out and the reasons for its drops, each
// in order. The number of bytes dropped is not kept.
struct Decoded
{
    QStringList lines;
    QList<ZORPLKPacketCodec::Drop> drops;
};

Decoded decode(const QByteArray &bytes)
{
    Decoded decoded;
    ZORPLKPacketCodec codec;
    // Set before any bytes go in, so that a drop reported during append() is recorded as well as
    // one reported by takeLine().
    codec.setDropHandler(
        [&](int, ZORPLKPacketCodec::Drop reason) { decoded.drops.append(reason); });
    codec.append(bytes);
    while (const auto line = codec.takeLine())
        decoded.lines.append(*line);
    return decoded;
}

// The text of the section that starts at the heading, up to the next heading of the
// same or a higher level; lines inside fenced blocks are no headings.
QString section(const QString &doc, const QString &heading)
{
    // The position of the first blank is the number of '#' signs: 3 for "### Worked examples". The
    // heading must therefore be passed with its signs.
    const int level = heading.indexOf(QLatin1Char(' '));
    const QStringList lines = doc.split(QLatin1Char('\n'));
    QStringList taken;
    bool inFence = false;
    for (const QString &line : lines) {
        const bool fence = line.startsWith(QLatin1String("```"));
        const int hashes = line.indexOf(QLatin1Char(' '));
        // What stands before the first blank must be '#' signs alone. "#include <x>" has its blank
        // at 8, but its first eight characters are not eight signs, so it is no heading.
        const bool isHeading = !inFence && hashes > 0 && line.startsWith(QLatin1Char('#'))
            && line.left(hashes) == QString(hashes, QLatin1Char('#'));
        // An empty list also means that the heading has not been found yet. The first match starts
        // the section, and a heading that never comes gives an empty text, which callers can test
        // for.
        if (taken.isEmpty()) {
            if (isHeading && line == heading)
                taken.append(line);
        } else if (isHeading && hashes <= level) {
            // A deeper heading stays in: the section of "## Scenario steps" keeps its "###"
            // entries and ends at the next "##" or "#".
            break;
        } else {
            taken.append(line);
        }
        // Flipped for lines before the section too, so that the state is right when the section
        // starts. Without it a "# comment" in a shell block would count as a level 1 heading and
        // cut the section short.
        if (fence)
            inFence = !inFence;
    }
    return taken.join(QLatin1Char('\n'));
}

// The fenced blocks of a text, in order.
QStringList codeBlocks(const QString &text)
{
    QStringList blocks;
    // The lazy match ends a block at the nearest closing fence; a greedy one would run on to the
    // last fence of the text. The language tag may have lower-case letters only, and it is not
    // part of the captured text.
    const QRegularExpression fence(
        QStringLiteral("```[a-z]*\n(.*?)```"), QRegularExpression::DotMatchesEverythingOption);
    auto it = fence.globalMatch(text);
    while (it.hasNext())
        blocks.append(it.next().captured(1));
    return blocks;
}

// How a heading is linked to: lower case, blanks as '-', other punctuation left out.
QString anchorOf(const QString &heading)
{
    // "Worked examples" becomes "worked-examples". Each blank gives its own '-', so a punctuation
    // mark between two blanks leaves "--" behind.
    QString anchor;
    for (const QChar c : heading.toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            anchor += c;
        else if (c == QLatin1Char(' '))
            anchor += QLatin1Char('-');
    }
    return anchor;
}

// The documents whose links are checked, relative to SOURCE_DIR. A page added to docs/ must be
// named here for its own links to be followed; statementsStandOnce() lists the folder instead.
const char *const Documents[] = { "README.md", "docs/protocol.md", "docs/bad-input.md",
    "docs/messages.md", "docs/commands.md", "docs/installing.md", "docs/windows.md",
    "docs/threads.md", "docs/link-life.md", "docs/peer-check.md", "docs/logging.md",
    "docs/api.md", "docs/testing.md", "tools/plk-peer/README.md" };

QString document(const QString &path) { return readFile(QStringLiteral(SOURCE_DIR "/") + path); }

} // namespace

// Qt Test runs the private slots in the order of their declaration. Where a slot has a partner
// ending in _data, that one runs first and the test is repeated for each row it adds, so several
// tests here get their rows straight from the documents.
class tst_protocol_doc : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void guideMatchesCatalogue();
    void namesMatchEnumeration();
    void everyClassIsInTheLibrary();
    void fieldReadings_data();
    void fieldReadings();
    void packetDumps_data();
    void packetDumps();
    void everyScenarioStepHasAnEntry();
    void scenarioStepExamples_data();
    void scenarioStepExamples();
    void statementsStandOnce_data();
    void statementsStandOnce();
    void linksReachTheirTargets_data();
    void linksReachTheirTargets();
};

void tst_protocol_doc::guideMatchesCatalogue()
{
    const QString guide = readFile(QStringLiteral(PROTOCOL_DOC));
    QVERIFY2(!guide.isEmpty(), PROTOCOL_DOC);
    Table expected = fromEnumeration(readFile(QStringLiteral(CATEGORY_HEADER)));
    // Counted before the extra class is added, so that only numbers read from the header count. A
    // header that is missing or no longer fits the pattern fails here instead of leaving the loop
    // below next to nothing to compare.
    QVERIFY(expected.size() >= 27);
    // The one class without a number of its own sends under its caller's category.
    expected.insert(QStringLiteral("ZORToPLKFileMessage"), QStringLiteral("given by the caller"));

    const Table documented = fromGuide(guide);
    // Both directions are needed: this loop finds classes that the guide omits or numbers
    // differently, the next one finds rows that the catalogue does not know.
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
    // The lowest int lets the first entry pass the comparison whatever its category, short of that
    // value itself.
    int previous = std::numeric_limits<int>::min();
    for (const auto &entry : plkpeer::CatalogueNames::entries()) {
        // The strict comparison proves order and uniqueness in one step: a second 10021 right
        // after the first fails, and so does a smaller number later on.
        QVERIFY2(entry.category > previous, "entries are ascending and unique");
        previous = entry.category;
        built.insert(QString::fromLatin1(entry.className), QString::number(entry.category));
        QCOMPARE(plkpeer::CatalogueNames::className(entry.category),
            QString::fromLatin1(entry.className));
    }
    // Keys and values are compared as text, so the header has to write its numbers in plain
    // decimal: 0x2725 would not equal "10021". The class that sends under its caller's category
    // has no number and must be absent from both sides.
    QCOMPARE(built, expected);
    QVERIFY(plkpeer::CatalogueNames::className(10001).isNull());
    QVERIFY(plkpeer::CatalogueNames::className(0).isNull());
}

// A message's source file: in the catalogue's folder, or in the dialog folder for the
// notification that asks the host.
static QString messageFile(const QString &name)
{
    // When the file is in neither folder the result is empty, and the caller's search for the
    // class or the enumerator then fails with the name in its message.
    const QString inCatalogue = QStringLiteral(MESSAGES_DIR "/") + name;
    return QFile::exists(inCatalogue) ? readFile(inCatalogue)
                                      : readFile(QStringLiteral(DIALOG_DIR "/") + name);
}

// Each documented class exists as the library's message: its own header, declaring
// the exported class, that uses the enumerator of its category.
void tst_protocol_doc::everyClassIsInTheLibrary()
{
    const Table documented = fromGuide(readFile(QStringLiteral(PROTOCOL_DOC)));
    QVERIFY(!documented.isEmpty());
    for (auto it = documented.cbegin(); it != documented.cend(); ++it) {
        const QString header = messageFile(it.key() + QStringLiteral(".h"));
        // The blank after the name keeps a longer class name that begins the same way from
        // matching.
        QVERIFY2(header.contains(QStringLiteral("class ZOR4SOCKET_EXPORT %1 ").arg(it.key())),
            qPrintable(it.key() + QStringLiteral(": no exported class in messages/ or dialog/")));
        // Its category comes from the caller, so there is no enumerator to look for; the header
        // check above still holds for it.
        if (it.key() == QLatin1String("ZORToPLKFileMessage"))
            continue;
        // Cuts off "ZORToPLK" (8 characters) and "Message" (7). ZORToPLKSyncProjectInfoMessage has
        // 30, which leaves the 15 of "SyncProjectInfo".
        const QString subject = it.key().mid(8, it.key().size() - 8 - 7);
        const QString source = messageFile(it.key() + QStringLiteral(".cpp"));
        // The word boundary at the end matters: a use of ZOR4_SyncProjectInfo must not pass for
        // one of ZOR4_SyncProject.
        const QRegularExpression enumerator(QStringLiteral("\\bZOR4_%1\\b").arg(subject));
        QVERIFY2(source.contains(enumerator),
            qPrintable(it.key() + QStringLiteral(" does not use ZOR4_") + subject));
    }
}

// Each row of the guide's table of field readings, read by the library's codec and
// line parser: | field | `"text"` | what the host reads |.
void tst_protocol_doc::fieldReadings_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reading");

    const QString guide = document(QStringLiteral("docs/protocol.md"));
    // The text is matched greedily up to the last quote and backtick that still leave a third
    // cell, so it may hold quotes itself. The reading must be the last cell of the row.
    const QRegularExpression row(
        QStringLiteral(
            "^\\|\\s*(length|category|id|flag)\\s*\\|\\s*`\"(.*)\"`\\s*\\|\\s*([^|]+?)\\s*\\|$"),
        QRegularExpression::MultilineOption);
    auto it = row.globalMatch(guide);
    QSet<QString> fields;
    while (it.hasNext()) {
        const auto m = it.next();
        fields.insert(m.captured(1));
        // The row is named with the text as the guide writes it, escapes included; the test itself
        // gets the real control characters.
        QTest::newRow(qPrintable(m.captured(1) + QLatin1Char(' ') + m.captured(2)))
            << m.captured(1) << unescape(m.captured(2)) << m.captured(3);
    }
    // The set counts distinct fields, not rows: length, category, id and flag each need at least
    // one reading that the pattern still recognises.
    QCOMPARE(fields.size(), 4);
}

void tst_protocol_doc::fieldReadings()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, reading);
    bool isNumber = false;
    // The number is the first word of the reading, up to a comma or blank: "42, then more" gives
    // 42, while "not a number" gives "not" and leaves isNumber false.
    const QString first = reading.section(QLatin1Char(','), 0, 0).section(QLatin1Char(' '), 0, 0);
    const qlonglong number = first.toLongLong(&isNumber);

    if (field == QLatin1String("length")) {
        // The text replaces the digits of a finished packet, so it must have their exact width or
        // the rest of the header would shift. The body is then sized to match: a reading of 50
        // gives (50 - 14) / 2 = 18 code units. A reading that is no number, or is below 14, gets a
        // body of 2 units.
        QCOMPARE(text.size(), ZORPLKPacketCodec::DigitsSize);
        // A body of the size that the reading says: a line of (N - 14) / 2 code units.
        const int units = isNumber && number >= 14 ? int(number - 14) / 2 : 2;
        const QByteArray good = ZORPLKPacketCodec::encode(QString(units, QLatin1Char('x')));
        const QByteArray packet = good.left(ZORPLKPacketCodec::MarkerSize) + text.toLatin1()
            + good.mid(ZORPLKPacketCodec::HeaderSize);
        const Decoded decoded = decode(packet);
        if (reading.startsWith(QLatin1String("not a number"))) {
            QVERIFY(decoded.lines.isEmpty());
            QVERIFY(!decoded.drops.isEmpty());
            // The first drop alone is judged, because the bytes left over from the broken packet
            // may be dropped for other reasons.
            QCOMPARE(decoded.drops.first(), ZORPLKPacketCodec::Drop::BadHeader);
            return;
        }
        QVERIFY2(isNumber, qPrintable(reading));
        // A length too small to hold even the trailer is still a readable number, so the codec is
        // expected to fail at the trailer and not at the header.
        if (number < ZORPLKPacketCodec::TrailerSize) {
            QVERIFY(decoded.lines.isEmpty());
            QVERIFY(!decoded.drops.isEmpty());
            QCOMPARE(decoded.drops.first(), ZORPLKPacketCodec::Drop::BadTrailer);
            return;
        }
        // The line comes back whole with nothing dropped, which shows that the length was read as
        // the stated number: the body was built for that size.
        QCOMPARE(decoded.lines, QStringList { QString(units, QLatin1Char('x')) });
        QVERIFY(decoded.drops.isEmpty());
        return;
    }

    // An id may need either type. 18446744073709551615 fits only the unsigned one, while "-1"
    // parses only as signed and is compared below as quint64(-1), which is that same largest
    // value.
    bool isUnsigned = false;
    const quint64 unsignedNumber = first.toULongLong(&isUnsigned);
    QVERIFY2(isNumber || isUnsigned, qPrintable(reading));
    // The other two fields hold a plain "1", so the outcome depends on the field under test alone.
    QString fields[3] = { QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1") };
    // The order on the line is category, flag, id, and then the payload.
    const int index = field == QLatin1String("category") ? 0
        : field == QLatin1String("flag")                 ? 1
                                                         : 2;
    fields[index] = text;
    const QString line = fields[0] + ZORPLKMessageLine::separator() + fields[1]
        + ZORPLKMessageLine::separator() + fields[2] + ZORPLKMessageLine::separator()
        + QStringLiteral("p");
    const auto parsed = ZORPLKMessageLine::parse(line);
    QVERIFY(parsed);
    if (index == 0)
        QCOMPARE(parsed->category, int(number));
    else if (index == 1)
        QCOMPARE(parsed->flag, number != 0);
    else
        QCOMPARE(parsed->id, isUnsigned ? unsignedNumber : quint64(number));
}

// Every dump among the guide's worked examples is exactly the packet that the
// library writes for its line, and that line is named in the text before it.
void tst_protocol_doc::packetDumps_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("before");

    const QString examples = section(
        document(QStringLiteral("docs/protocol.md")), QStringLiteral("### Worked examples"));
    QVERIFY(!examples.isEmpty());
    // A row is a four-digit offset, two blanks and byte pairs that are each followed by one blank.
    // The match stops at the first thing that breaks this, such as the text column, so the last
    // byte needs its blank too.
    const QRegularExpression dumpRow(
        QStringLiteral("^[0-9a-f]{4}  ((?:[0-9a-f]{2} )+)"), QRegularExpression::MultilineOption);
    int searchFrom = 0;
    int dumps = 0;
    for (const QString &block : codeBlocks(examples)) {
        QByteArray bytes;
        auto it = dumpRow.globalMatch(block);
        while (it.hasNext())
            bytes += QByteArray::fromHex(it.next().captured(1).toLatin1());
        // Searching from the end of the previous block finds the right place even if two dumps are
        // alike. The text handed on begins there too, so a line named before an earlier dump does
        // not count for this one.
        const int at = examples.indexOf(block, searchFrom);
        QTest::newRow(qPrintable(QStringLiteral("dump %1").arg(++dumps)))
            << bytes << examples.mid(searchFrom, at - searchFrom);
        searchFrom = at + block.size();
    }
    QVERIFY(dumps >= 3);
}

void tst_protocol_doc::packetDumps()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, before);
    const Decoded decoded = decode(packet);
    QVERIFY(decoded.drops.isEmpty());
    QCOMPARE(decoded.lines.size(), 1);
    // Decoding and encoding again must give the same bytes; hex text makes a difference readable
    // in the failure message.
    QCOMPARE(ZORPLKPacketCodec::encode(decoded.lines.first()).toHex(' '), packet.toHex(' '));
    // The backticks are part of the search, so the line has to stand in the guide as a code span
    // of its own, complete.
    QVERIFY2(before.contains(QLatin1Char('`') + decoded.lines.first() + QLatin1Char('`')),
        qPrintable(decoded.lines.first() + QStringLiteral(" is not named before its dump")));
}

// The steps that the parser knows, named in its answer to an unknown one, are the
// entries of the reference, one each.
void tst_protocol_doc::everyScenarioStepHasAnEntry()
{
    QString error;
    QVERIFY(!plkpeer::ScriptParser::parseLine(QStringLiteral("no-such-step"), 1, &error));
    // The parser's message has to end with its list in parentheses, as in "... (a, b)". The last
    // opening one is taken, so parentheses earlier in the message do no harm.
    const int open = error.lastIndexOf(QLatin1Char('('));
    QVERIFY2(open > 0 && error.endsWith(QLatin1Char(')')), qPrintable(error));
    // The two characters taken off besides the start are the parentheses themselves: for "x (a,
    // b)" the size is 8 and open is 2, so 4 characters remain, "a, b".
    QStringList known = error.mid(open + 1, error.size() - open - 2).split(QStringLiteral(", "));
    known.sort();

    const QString reference = section(
        document(QStringLiteral("tools/plk-peer/README.md")), QStringLiteral("## Scenario steps"));
    QStringList entries;
    const QRegularExpression heading(
        QStringLiteral("^### (\\S+)$"), QRegularExpression::MultilineOption);
    auto it = heading.globalMatch(reference);
    while (it.hasNext())
        entries.append(it.next().captured(1));
    entries.sort();
    // Both lists are sorted, so their order is free, but duplicates stay in: a step described
    // twice fails just as a missing one does.
    QCOMPARE(entries, known);
}

// Each entry's first block is a scenario that parses and uses the entry's step.
void tst_protocol_doc::scenarioStepExamples_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("example");

    const QString reference = section(
        document(QStringLiteral("tools/plk-peer/README.md")), QStringLiteral("## Scenario steps"));
    const QRegularExpression heading(
        QStringLiteral("^### (\\S+)$"), QRegularExpression::MultilineOption);
    auto it = heading.globalMatch(reference);
    while (it.hasNext()) {
        const QString step = it.next().captured(1);
        const QStringList blocks = codeBlocks(section(reference, QStringLiteral("### ") + step));
        // value(0) gives an empty text for an entry without a block, which the test reports as a
        // missing example instead of reading past the list.
        QTest::newRow(qPrintable(step)) << step << blocks.value(0);
    }
}

void tst_protocol_doc::scenarioStepExamples()
{
    QFETCH(QString, step);
    QFETCH(QString, example);
    QVERIFY2(!example.isEmpty(), "the entry has no example");
    const auto result = plkpeer::ScriptParser::parse(example);
    QVERIFY2(result.ok(),
        qPrintable(QStringLiteral("line %1: %2").arg(result.errorLine).arg(result.error)));
    bool used = false;
    // The whole first word of the step's source is compared, so "reply-to h1 ok" does not count as
    // a use of "reply".
    for (const plkpeer::Step &parsed : result.steps)
        used = used || parsed.source.section(QLatin1Char(' '), 0, 0) == step;
    QVERIFY2(used, qPrintable(step + QStringLiteral(" is not used in its example")));
}

// A statement that several documents need stands in one of them, its home; the others
// link to it rather than repeat it, so that it cannot say two things.
void tst_protocol_doc::statementsStandOnce_data()
{
    // The name is the bold lead-in exactly as it stands in the Markdown, asterisks and full stop
    // included, since it is found by plain text search. The last column lists the documents that
    // must link to the home.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QStringList>("linkingHere");
    QTest::newRow("unpaired surrogates")
        << QStringLiteral("**Unpaired surrogates.**") << QStringLiteral("docs/messages.md")
        << QStringList { QStringLiteral("docs/bad-input.md") };
    QTest::newRow("dropped input")
        << QStringLiteral("**Dropped input.**") << QStringLiteral("docs/protocol.md")
        << QStringList { QStringLiteral("docs/bad-input.md") };
    QTest::newRow("late answers")
        << QStringLiteral("**Late answers.**") << QStringLiteral("docs/protocol.md")
        << QStringList { QStringLiteral("docs/bad-input.md") };
    QTest::newRow("category and id fields")
        << QStringLiteral("**Category and id fields.**") << QStringLiteral("docs/protocol.md")
        << QStringList { QStringLiteral("docs/installing.md") };
}

void tst_protocol_doc::statementsStandOnce()
{
    QFETCH(QString, name);
    QFETCH(QString, home);
    QFETCH(QStringList, linkingHere);
    QVERIFY2(document(home).contains(name), qPrintable(home + QStringLiteral(" lacks ") + name));
    QStringList documents { QStringLiteral("README.md") };
    // Read from the folder, so a new page in docs/ is covered without a change here.
    for (const QString &page : QDir(QStringLiteral(SOURCE_DIR "/docs")).entryList({ "*.md" }))
        documents << QStringLiteral("docs/") + page;
    for (const QString &path : documents) {
        if (path != home)
            QVERIFY2(!document(path).contains(name),
                qPrintable(path + QStringLiteral(" repeats ") + name
                    + QStringLiteral(", which stands in ") + home));
    }
    const QString homeName = QFileInfo(home).fileName();
    // A page in docs/ links by bare file name, the top README through "docs/". The closing
    // parenthesis is left out of the search so that a "#section" may follow the name.
    for (const QString &path : linkingHere)
        QVERIFY2(document(path).contains(QStringLiteral("](") + homeName)
                || document(path).contains(QStringLiteral("](docs/") + homeName),
            qPrintable(path + QStringLiteral(" does not link to ") + home));
}

// Links between the documents, and into their sections, lead somewhere.
void tst_protocol_doc::linksReachTheirTargets_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("target");
    const QRegularExpression link(QStringLiteral("\\]\\(([^)\\s]+)\\)"));
    for (const char *path : Documents) {
        const QString from = QString::fromLatin1(path);
        QSet<QString> seen;
        auto it = link.globalMatch(document(from));
        while (it.hasNext()) {
            const QString target = it.next().captured(1);
            // The prefix covers https as well, so web addresses are not followed. A target
            // repeated within one document gets a single row.
            if (target.startsWith(QLatin1String("http")) || seen.contains(target))
                continue;
            seen.insert(target);
            QTest::newRow(qPrintable(from + QStringLiteral(" -> ") + target)) << from << target;
        }
    }
}

void tst_protocol_doc::linksReachTheirTargets()
{
    QFETCH(QString, from);
    QFETCH(QString, target);
    const QString dir = QFileInfo(from).path();
    const QString file = target.section(QLatin1Char('#'), 0, 0);
    const QString anchor = target.section(QLatin1Char('#'), 1);
    // Links are relative to the folder of the document they stand in: "../README.md" in
    // docs/threads.md becomes "docs/../README.md" and, cleaned, "README.md". A bare "#section" has
    // no file part and points into the same document.
    const QString path = file.isEmpty() ? from : QDir::cleanPath(dir + QLatin1Char('/') + file);
    QVERIFY2(QFileInfo::exists(QStringLiteral(SOURCE_DIR "/") + path), qPrintable(path));
    // A link without a section is done once its file exists.
    if (anchor.isEmpty())
        return;
    QStringList anchors;
    const QRegularExpression heading(
        QStringLiteral("^#+ (.+)$"), QRegularExpression::MultilineOption);
    auto it = heading.globalMatch(document(path));
    while (it.hasNext())
        anchors.append(anchorOf(it.next().captured(1)));
    QVERIFY2(anchors.contains(anchor),
        qPrintable(QStringLiteral("no heading for #%1 in %2").arg(anchor, path)));
}

// No application object is created, so the tests here must not depend on an event loop; they work
// on files and strings.
QTEST_APPLESS_MAIN(tst_protocol_doc)
#include "tst_protocol_doc.moc"
