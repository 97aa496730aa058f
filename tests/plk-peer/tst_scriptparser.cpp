// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The scenario language of plk-peer, line by line: what each good line means and
// the error, with its line number, that each bad one gets.

#include "ZORPLKPacketCodec.h"
#include "Printer.h"
#include "script/ScriptParser.h"

#include <QtTest>

#include <cstdio>

using Kind = plkpeer::Step::Kind;
using Match = plkpeer::Step::PayloadMatch;
// Lets the two enums be column types in the data tables and be read back with QFETCH.
Q_DECLARE_METATYPE(plkpeer::Step::Kind)
Q_DECLARE_METATYPE(plkpeer::Step::PayloadMatch)

class tst_ScriptParser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each _data slot fills the table for the test of the same name, which then runs once per row.
    void sendingSteps_data();
    void sendingSteps();
    void expectSteps_data();
    void expectSteps();
    void rawBytes_data();
    void rawBytes();
    void badLines_data();
    void badLines();
    void badScripts_data();
    void badScripts();
    void commentsAndLineNumbers();
    void labelsAndDown();
    void unorderedGroup();
    void stepEcho_data();
    void stepEcho();
    void answerOption_data();
    void answerOption();
    void documentedScenariosParse_data();
    void documentedScenariosParse();
};

// Fields that a step does not use are expected at their defaults, 0 or empty. Wait times and
// labels have no column here; labelsAndDown() checks those of down and reply-to.
void tst_ScriptParser::sendingSteps_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("category");
    QTest::addColumn<quint64>("id");
    QTest::addColumn<QString>("payload");

    QTest::newRow("request") << "request 20001 7 hello" << Kind::Request << 20001 << quint64(7)
                             << "hello";
    // A # starts a comment only at the beginning of a line. After the id, everything up to the end
    // of the line is payload.
    QTest::newRow("request keeps blanks, # and JSON in its payload")
        << "request 20001 7 {\"a\": \"b c\"} # not a comment" << Kind::Request << 20001
        << quint64(7) << "{\"a\": \"b c\"} # not a comment";
    QTest::newRow("request without payload")
        << "request 5 1" << Kind::Request << 5 << quint64(1) << "";
    // This is 2^64 - 1, the top of the range; badLines_data() has the number one above it.
    QTest::newRow("request with the largest id")
        << "request 1 18446744073709551615 x" << Kind::Request << 1
        << quint64(18446744073709551615ull) << "x";
    // A category is signed, unlike an id. A notify has no id in its text and leaves the field at
    // 0.
    QTest::newRow("negative category") << "notify -5 x" << Kind::Notify << -5 << quint64(0) << "x";
    // The blanks between category and payload are all dropped, not just the first. A payload that
    // begins with blanks therefore cannot be sent by a plain notify.
    QTest::newRow("notify") << "notify 20002   two blanks before" << Kind::Notify << 20002
                            << quint64(0) << "two blanks before";
    // Category and id stay 0 because a reply gets them from the expected line when the script is
    // played.
    QTest::newRow("reply keeps its payload")
        << "reply {\"ok\":true}" << Kind::Reply << 0 << quint64(0) << "{\"ok\":true}";
    // The separators are not interpreted: category and id stay 0 although the text holds 1 and 2
    // in those places.
    QTest::newRow("sendline is taken whole")
        << "sendline 1:^_^:1:^_^:2" << Kind::SendLine << 0 << quint64(0) << "1:^_^:1:^_^:2";
    // Only the carriage return at the end of the line goes; the payload would otherwise end in an
    // unseen character.
    QTest::newRow("carriage return of a CRLF file is not payload")
        << "notify 3 x\r" << Kind::Notify << 3 << quint64(0) << "x";
    QTest::newRow("leading blanks") << "   wait 10" << Kind::Wait << 0 << quint64(0) << "";
    QTest::newRow("close") << "close" << Kind::Close << 0 << quint64(0) << "";
    // The first word is the label, and the payload starts after it, blanks within it included.
    QTest::newRow("reply-to keeps its payload")
        << "reply-to round-2 late answer" << Kind::ReplyTo << 0 << quint64(0) << "late answer";
    QTest::newRow("down") << "down 1500" << Kind::Down << 0 << quint64(0) << "";
}

void tst_ScriptParser::sendingSteps()
{
    QFETCH(QString, line);
    QFETCH(Kind, kind);
    QFETCH(int, category);
    QFETCH(quint64, id);
    QFETCH(QString, payload);
    QString error;
    // parseLine() judges a line by itself, so a lone reply is good here while parse() refuses it
    // without an earlier expect. The line number is handed in and must come back in the step.
    const auto step = plkpeer::ScriptParser::parseLine(line, 4, &error);
    // A failed check returns from the test, so the lines below never read an empty result.
    QVERIFY2(step, qPrintable(error));
    QCOMPARE(step->kind, kind);
    QCOMPARE(step->category, category);
    QCOMPARE(step->id, id);
    QCOMPARE(step->payload, payload);
    QCOMPARE(step->lineNumber, 4);
}

// The id column is signed so that -1 can mean "not checked", which keeps ids above the qint64
// range out of this table.
void tst_ScriptParser::expectSteps_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("anyCategory");
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("flag"); // -1: not checked
    QTest::addColumn<qint64>("id"); // -1: not checked
    QTest::addColumn<int>("within");
    QTest::addColumn<Match>("match");
    QTest::addColumn<QString>("payload");

    QTest::newRow("category only, default time")
        << "expect 10015" << Kind::Expect << false << 10015 << -1 << qint64(-1)
        << plkpeer::Step::DefaultWithinMs << Match::Any << "";
    // The payload clause stands last, as it takes the rest of the line.
    QTest::newRow("every clause") << "expect 10012 flag=1 id=7 within=250 payload=0;done"
                                  << Kind::Expect << false << 10012 << 1 << qint64(7) << 250
                                  << Match::Exact << "0;done";
    // Only the first = ends the clause name. The rest is kept to the character, here with a blank
    // at each end.
    QTest::newRow("exact payload keeps blanks and =")
        << "expect 10003 payload= a = b " << Kind::Expect << false << 10003 << -1 << qint64(-1)
        << plkpeer::Step::DefaultWithinMs << Match::Exact << " a = b ";
    // payload= with nothing after it asks for an empty payload; leaving the clause out accepts any
    // payload.
    QTest::newRow("empty exact payload")
        << "expect 10003 payload=" << Kind::Expect << false << 10003 << -1 << qint64(-1)
        << plkpeer::Step::DefaultWithinMs << Match::Exact << "";
    // A * sets anyCategory and leaves category at 0. The text after payload~ goes into the step's
    // pattern, which expectSteps() tries out.
    QTest::newRow("pattern") << "expect * flag=0 payload~^ProgressPos;\\d+$" << Kind::Expect << true
                             << 0 << 0 << qint64(-1) << plkpeer::Step::DefaultWithinMs
                             << Match::Regex << "";
    // The default of 0 ms differs from that of expect, which would otherwise hold up the script
    // for the full time whenever nothing comes.
    QTest::newRow("expect-none waits no time by default")
        << "expect-none 10015" << Kind::ExpectNone << false << 10015 << -1 << qint64(-1) << 0
        << Match::Any << "";
    QTest::newRow("expect-disconnect") << "expect-disconnect within=900" << Kind::ExpectDisconnect
                                       << false << 0 << -1 << qint64(-1) << 900 << Match::Any << "";
}

void tst_ScriptParser::expectSteps()
{
    QFETCH(QString, line);
    QFETCH(int, flag);
    QFETCH(qint64, id);
    QFETCH(Kind, kind);
    QFETCH(bool, anyCategory);
    QFETCH(int, category);
    QFETCH(int, within);
    QFETCH(Match, match);
    QFETCH(QString, payload);
    QString error;
    const auto step = plkpeer::ScriptParser::parseLine(line, 1, &error);
    QVERIFY2(step, qPrintable(error));
    QCOMPARE(step->kind, kind);
    QCOMPARE(step->anyCategory, anyCategory);
    QCOMPARE(step->category, category);
    // A column value of -1 must leave the check switched off. The value itself is compared only
    // when the line gave one.
    QCOMPARE(step->checkFlag, flag >= 0);
    if (flag >= 0)
        QCOMPARE(step->flag, flag == 1);
    QCOMPARE(step->checkId, id >= 0);
    if (id >= 0)
        QCOMPARE(step->id, quint64(id));
    QCOMPARE(step->withinMs, within);
    QCOMPARE(step->match, match);
    // The payload column matters only for an exact match; in the other rows its empty string is a
    // filler.
    if (step->match == Match::Exact)
        QCOMPARE(step->payload, payload);
    // The two samples fit the table's single pattern, ^ProgressPos;\d+$. A row with another
    // pattern would need samples of its own.
    if (step->match == Match::Regex) {
        QVERIFY(step->pattern.match(QStringLiteral("ProgressPos;12")).hasMatch());
        QVERIFY(!step->pattern.match(QStringLiteral("ProgressPos;x")).hasMatch());
    }
}

void tst_ScriptParser::rawBytes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("bytes");

    // Blanks may stand between the bytes but are not required: 00ff 0a is three bytes.
    QTest::newRow("hex, spaced or not") << "raw 00ff 0a" << QByteArray::fromHex("00ff0a");
    QTest::newRow("quoted text") << "raw \"PACKET_START\"" << QByteArray("PACKET_START");
    // The length is given because the text holds a zero byte, where a plain C string would end.
    // The ten bytes are a, the quote, b, the backslash, c, line feed, carriage return, tab, zero
    // and 7f.
    QTest::newRow("escapes") << "raw \"a\\\"b\\\\c\\n\\r\\t\\0\\x7f\""
                             << QByteArray("a\"b\\c\n\r\t\0\x7f", 10);
    // One character in the script, two bytes on the wire.
    QTest::newRow("non-ASCII text goes out as UTF-8")
        << QString::fromUtf8("raw \"\xc3\xa9\"") << QByteArray("\xc3\xa9");
    // The parser has to build the same frame as the codec, so the expected bytes come from
    // encode() instead of being written out.
    QTest::newRow("a framed line")
        << "raw packet\"AB\"" << ZORPLKPacketCodec::encode(QStringLiteral("AB"));
    // Inside packet"" the escape names a character, U+00E9, which the codec then encodes. In plain
    // quotes \x stands for the byte itself.
    QTest::newRow("\\x in a framed line is one code unit")
        << "raw packet\"\\xe9\"" << ZORPLKPacketCodec::encode(QString(QChar(0xe9)));
    // One raw step may mix the three kinds of item, and their bytes are joined without anything
    // between them. The framed empty string is built from QLatin1String("") since a default
    // QString is null and encodes differently.
    QTest::newRow("mixed, in order") << "raw \"x\" packet\"\" ff"
                                     << QByteArray("x")
            + ZORPLKPacketCodec::encode(QString(QLatin1String(""))) + QByteArray::fromHex("ff");
}

void tst_ScriptParser::rawBytes()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, bytes);
    QString error;
    const auto step = plkpeer::ScriptParser::parseLine(line, 1, &error);
    QVERIFY2(step, qPrintable(error));
    QCOMPARE(step->kind, Kind::Raw);
    QCOMPARE(step->bytes, bytes);
}

// The error column holds a part of the message, enough to tell it from the others; the full
// wording may grow around it.
void tst_ScriptParser::badLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown step") << "sned 1 2 x"
                                  << "unknown step \"sned\"";
    QTest::newRow("request without id") << "request 20001"
                                        << "request needs a category and an id";
    // Id 0 is what a notification carries, so a request with it could not be told by its id.
    QTest::newRow("request with id 0") << "request 1 0 x"
                                       << "a request needs an id other than 0";
    QTest::newRow("category not a number") << "request abc 1"
                                           << "category \"abc\" is not a signed";
    // 2147483648 is 2^31, one above the largest signed 32-bit number.
    QTest::newRow("category past 32 bits") << "notify 2147483648 x"
                                           << "category \"2147483648\"";
    // The sign must be refused, not wrapped round to 18446744073709551615.
    QTest::newRow("negative id") << "request 1 -1 x"
                                 << "id \"-1\" is not an unsigned 64-bit";
    // 2^64, one above the largest id that sendingSteps_data() accepts.
    QTest::newRow("id past 64 bits") << "request 1 18446744073709551616 x"
                                     << "id \"18446744073709551616\"";
    QTest::newRow("notify without category") << "notify"
                                             << "notify needs a category";
    QTest::newRow("expect without category") << "expect"
                                             << "expect needs a category";
    QTest::newRow("expect with a bad flag") << "expect 1 flag=2"
                                            << "flag must be 0 or 1";
    QTest::newRow("expect with a bad time") << "expect 1 within=-1"
                                            << "within \"-1\" must be a number";
    // A misspelt clause is an error. Were it skipped, the expect would accept more lines than its
    // writer meant.
    QTest::newRow("expect with an unknown clause") << "expect 1 payload:x"
                                                   << "unknown expect clause";
    // An empty pattern matches every payload, so it is refused, while an empty payload= has a
    // meaning.
    QTest::newRow("empty pattern") << "expect 1 payload~"
                                   << "payload~ needs a pattern";
    // The pattern is compiled while parsing, so a broken one is reported before any step is
    // played.
    QTest::newRow("broken pattern") << "expect 1 payload~("
                                    << "bad payload pattern";
    QTest::newRow("wait without time") << "wait"
                                       << "wait needs a time";
    // One millisecond over the limit, which is an hour.
    QTest::newRow("wait too long") << "wait 3600001"
                                   << "must be a number from 0 to 3600000";
    QTest::newRow("wait with extra words") << "wait 5 more"
                                           << "unexpected \"more\" after wait";
    QTest::newRow("close with extra words") << "close now"
                                            << "unexpected \"now\" after close";
    // The range starts at 1, since a chunk of 0 bytes would send nothing.
    QTest::newRow("split of 0 bytes") << "split 0"
                                      << "chunk size \"0\" must be a number from 1";
    QTest::newRow("split with unknown option") << "split 2 pause=3"
                                               << "unknown split option";
    QTest::newRow("raw without bytes") << "raw"
                                       << "raw needs at least one byte";
    // Three hex digits do not make whole bytes, and no leading zero is assumed.
    QTest::newRow("raw odd hex") << "raw abc"
                                 << "raw item \"abc\"";
    QTest::newRow("raw unclosed quote") << "raw \"abc"
                                        << "no closing quote";
    QTest::newRow("raw unknown escape") << "raw \"\\q\""
                                        << "unknown escape \\q";
    // The closing quote stands where the second digit should be; one digit is not taken as a short
    // form.
    QTest::newRow("raw short \\x") << "raw \"\\x4\""
                                   << "\\x needs two hex digits";
    // A bare number is not taken for a time: expect-disconnect wants within=5.
    QTest::newRow("expect-disconnect with unknown option") << "expect-disconnect 5"
                                                           << "unknown expect-disconnect option";
    // The slash is what is wrong here. Letters, digits, dots and hyphens occur in labels that
    // parse elsewhere, as in round.2 and s2-h1.
    QTest::newRow("label with a bad character") << "expect 1 as=a/b"
                                                << "label \"a/b\" must be";
    QTest::newRow("empty label") << "expect 1 as="
                                 << "label \"\" must be";
    // An expect-none passes when no line came, so there is nothing a label could name for a later
    // reply-to.
    QTest::newRow("label on expect-none") << "expect-none 1 as=x"
                                          << "as= is for expect";
    QTest::newRow("reply-to without label") << "reply-to"
                                            << "reply-to needs the label";
    QTest::newRow("down without time") << "down"
                                       << "down needs a time";
    QTest::newRow("down too long") << "down 3600001"
                                   << "down \"3600001\" must be a number";
    QTest::newRow("down with extra words") << "down 5 more"
                                           << "unexpected \"more\" after down";
    // Taken as payload, the text would be 1 within=2000, the time would stay at its default and
    // the expect would fail for no visible reason. A payload that really reads so has to be
    // written as a pattern with the = escaped.
    QTest::newRow("within after the payload clause")
        << "expect 10015 payload=1 within=2000"
        << "within= after the payload clause: the payload clause comes last";
    QTest::newRow("label after a pattern") << "expect 1 payload~^a as=x"
                                           << "as= after the payload clause";
    QTest::newRow("unordered with words") << "unordered 3"
                                          << "unexpected \"3\" after unordered";
    // parseLine() knows the word but has no group to close. Within a script, parse() pairs it with
    // its unordered.
    QTest::newRow("end outside a group") << "end"
                                         << "end closes an unordered group, and none is open";
}

void tst_ScriptParser::badLines()
{
    QFETCH(QString, line);
    QFETCH(QString, error);
    QString message;
    // On failure there is no step, and the message is set.
    const auto step = plkpeer::ScriptParser::parseLine(line, 1, &message);
    QVERIFY(!step);
    QVERIFY2(message.contains(error), qPrintable(message));

    // A whole script reports the same error at the line where it stands.
    const auto result = plkpeer::ScriptParser::parse(QStringLiteral("# first\n\nwait 1\n") + line);
    QVERIFY(!result.ok());
    QCOMPARE(result.errorLine, 4);
    QCOMPARE(result.error, message);
    QVERIFY(result.steps.isEmpty());
}

// Mistakes that mostly show only beside other lines, with the line number each is reported at.
// That is not always the last line read.
void tst_ScriptParser::badScripts_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("error");

    QTest::newRow("reply before any expect")
        << "wait 1\nreply x" << 2 << "reply needs an expect before it";
    QTest::newRow("split before a wait")
        << "split 3\nwait 1" << 2 << "split at line 1 must be followed";
    QTest::newRow("split at the end") << "notify 1 x\n\nsplit 3\n# done\n"
                                      << 3 << "split at the end";
    // The line break after the comment starts an empty second line, and the error is reported
    // there, at the end of the script.
    QTest::newRow("no steps") << "# only a comment\n" << 2 << "the script has no steps";
    // The label exists, but only on the next line. Labels count from top to bottom, so an answer
    // can never come before the line it answers.
    QTest::newRow("reply-to before its expect")
        << "reply-to r1 x\nexpect 1 as=r1" << 1 << "reply-to r1 needs an expect with as=r1";
    QTest::newRow("reply-to an unknown label")
        << "expect 1 as=r1\nreply-to r2 x" << 2 << "reply-to r2 needs an expect with as=r2";
    QTest::newRow("label given twice")
        << "expect 1 as=r1\nexpect 2 as=r1" << 2 << "label r1 is already given at line 1";
    // Labels inside a group share one set with those outside it.
    QTest::newRow("label given twice, once in a group")
        << "expect 1 as=r1\nunordered\nexpect 2 as=r1\nend" << 3
        << "label r1 is already given at line 1";
    QTest::newRow("a group holds only expects")
        << "unordered\nexpect 1\nwait 5\nend" << 3
        << "only expect steps go in the unordered group of line 1";
    QTest::newRow("groups do not nest") << "unordered\nexpect 1\nunordered\nend\nend" << 3
                                        << "only expect steps go in the unordered group";
    // Reported at the end line, where it is known that no expect came. The blanks round the word
    // do not matter.
    QTest::newRow("an empty group") << "notify 1 x\nunordered\n\n  end  \n"
                                    << 4 << "the unordered group of line 2 has no expect";
    QTest::newRow("words after end") << "unordered\nexpect 1\nend now\n"
                                     << 3 << "unexpected \"now\" after end";
    // Reported where the group was opened, as the script offers no better place for an end that is
    // not there.
    QTest::newRow("a group without end") << "wait 1\nunordered\nexpect 1\nexpect 2\n"
                                         << 2 << "the unordered group has no end";
}

void tst_ScriptParser::badScripts()
{
    QFETCH(QString, script);
    QFETCH(int, line);
    QFETCH(QString, error);
    const auto result = plkpeer::ScriptParser::parse(script);
    QVERIFY(!result.ok());
    QCOMPARE(result.errorLine, line);
    QVERIFY2(result.error.contains(error), qPrintable(result.error));
}

void tst_ScriptParser::commentsAndLineNumbers()
{
    const auto result = plkpeer::ScriptParser::parse(
        QStringLiteral("# a scenario\r\n\r\n  # indented comment\nrequest 1 2 x\n\nexpect "
                       "1\nsplit 2\nreply y\n"));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.steps.size(), 4);
    QCOMPARE(result.steps.at(0).lineNumber, 4);
    QCOMPARE(result.steps.at(1).lineNumber, 6);
    QCOMPARE(result.steps.at(3).lineNumber, 8);
    QCOMPARE(result.steps.at(3).source, QStringLiteral("reply y"));
}

// An expect's label names its match for a reply-to; the payload clause stays last.
void tst_ScriptParser::labelsAndDown()
{
    // Here as= follows payload= directly and is read as payload text. In the refused lines of
    // badLines_data() a blank stands before the second clause.
    const auto result = plkpeer::ScriptParser::parse(
        QStringLiteral("expect 10021 as=round.2 flag=0 payload=as=not a label\n"
                       "expect 10013\nreply-to round.2 {\"late\": true}\ndown 700\n"));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.steps.size(), 4);
    QCOMPARE(result.steps.at(0).label, QStringLiteral("round.2"));
    QCOMPARE(result.steps.at(0).payload, QStringLiteral("as=not a label"));
    // An expect without as= keeps an empty label, which a player can test to see that there is
    // nothing to store.
    QVERIFY(result.steps.at(1).label.isEmpty());
    QCOMPARE(result.steps.at(2).kind, Kind::ReplyTo);
    QCOMPARE(result.steps.at(2).label, QStringLiteral("round.2"));
    QCOMPARE(result.steps.at(2).payload, QStringLiteral("{\"late\": true}"));
    QVERIFY(result.steps.at(2).sends());
    QCOMPARE(result.steps.at(3).kind, Kind::Down);
    // The time of down is kept in waitMs, not in withinMs, which belongs to the expecting steps.
    QCOMPARE(result.steps.at(3).waitMs, 700);
    QVERIFY(!result.steps.at(3).sends());
}

// An unordered group is one step that holds its expects; it waits as long as the
// longest of them, and a reply after it answers its last expect as written.
void tst_ScriptParser::unorderedGroup()
{
    // Nine lines give four steps: notify, the group, reply and reply-to. The comment and the end
    // leave no trace in the result.
    const auto result = plkpeer::ScriptParser::parse(
        QStringLiteral("notify 1 go\nunordered\n# a comment in a group\nexpect 10035 "
                       "payload=ProgressPos;1\n  expect 10032 flag=1 within=8000 as=answer\n"
                       "expect * within=300\nend\nreply done\nreply-to answer late\n"));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.steps.size(), 4);
    const plkpeer::Step &group = result.steps.at(1);
    QCOMPARE(group.kind, Kind::Unordered);
    // The group has the line and text of its opening word, while each member keeps its own line,
    // here 5 for the second.
    QCOMPARE(group.lineNumber, 2);
    QCOMPARE(group.source, QStringLiteral("unordered"));
    // The largest of the default, 8000 and 300. A shorter time would give up while a member still
    // had time left.
    QCOMPARE(group.withinMs, 8000);
    QCOMPARE(int(group.members.size()), 3);
    QCOMPARE(group.members.at(0).payload, QStringLiteral("ProgressPos;1"));
    QCOMPARE(group.members.at(1).label, QStringLiteral("answer"));
    QCOMPARE(group.members.at(1).lineNumber, 5);
    QVERIFY(group.members.at(2).anyCategory);
    QVERIFY(!group.sends());
    QCOMPARE(result.steps.at(2).kind, Kind::Reply);
    // The label was given inside the group, and a reply-to after the group can use it.
    QCOMPARE(result.steps.at(3).kind, Kind::ReplyTo);

    // Its time is the longest of its members', the default included.
    const auto plain = plkpeer::ScriptParser::parse(
        QStringLiteral("unordered\nexpect 1 within=100\nexpect 2\nend\n"));
    QVERIFY2(plain.ok(), qPrintable(plain.error));
    QCOMPARE(plain.steps.at(0).withinMs, plkpeer::Step::DefaultWithinMs);
}

// The transcript echoes a step's text as written: a "%1" in it is text, not a place
// for the reason.
void tst_ScriptParser::stepEcho_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("shown");

    // A passing step is shown without the " -- " and the reason after it.
    QTest::newRow("passed") << true << QString() << "step 3 (line 4) ok: request 20001 5 a%1b%2c\n";
    // Both the step and the reason hold a %1. Filled in by arg() calls one after the other, the %1
    // of the first inserted text would be replaced by the next.
    QTest::newRow("failed, with a reason holding %1")
        << false << "the host sent 100%1 more"
        << "step 3 (line 4) FAILED: request 20001 5 a%1b%2c -- the host sent 100%1 more\n";
}

void tst_ScriptParser::stepEcho()
{
    QFETCH(bool, ok);
    QFETCH(QString, reason);
    QFETCH(QString, shown);
    QString error;
    const auto step =
        plkpeer::ScriptParser::parseLine(QStringLiteral("request 20001 5 a%1b%2c"), 4, &error);
    QVERIFY2(step, qPrintable(error));
    QCOMPARE(step->payload, QStringLiteral("a%1b%2c"));

    // The temporary file goes away by itself when it is closed, so a failed run leaves nothing
    // behind.
    std::FILE *out = std::tmpfile();
    QVERIFY(out);
    plkpeer::Printer printer(out);
    printer.step(3, *step, ok, reason);
    // A stream open for both needs a reposition between writing and reading. This also takes the
    // reading back to the start.
    std::rewind(out);
    char buffer[512] = {};
    // One byte is left for the zero at the end, and the count read is passed on, so the text does
    // not depend on it.
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
    std::fclose(out);
    const QString text = QString::fromUtf8(buffer, int(n));
    // "[  0.000] " stamps the line.
    QCOMPARE(text.mid(text.indexOf(QLatin1String("] ")) + 2), shown);
}

// The option is cut at its first =. What follows belongs to the payload, so 10012=0;a=b answers
// category 10012 with 0;a=b.
void tst_ScriptParser::answerOption_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("payload");

    QTest::newRow("plain") << "10015=1" << true << 10015 << "1";
    QTest::newRow("payload with =") << "10012=0;a=b" << true << 10012 << "0;a=b";
    // An empty payload is a valid answer; a missing = is not.
    QTest::newRow("empty payload") << "7=" << true << 7 << "";
    QTest::newRow("no =") << "10015" << false << 0 << "";
    QTest::newRow("no category") << "=x" << false << 0 << "";
    QTest::newRow("category not a number") << "exit=1" << false << 0 << "";
}

void tst_ScriptParser::answerOption()
{
    QFETCH(bool, ok);
    QFETCH(QString, option);
    QFETCH(int, category);
    QFETCH(QString, payload);
    QString error;
    const auto answer = plkpeer::ScriptParser::parseAnswer(option, &error);
    QCOMPARE(bool(answer), ok);
    // The error text must be empty for a good option and filled for a bad one, so a caller can
    // rely on either sign.
    QCOMPARE(error.isEmpty(), ok);
    if (answer) {
        QCOMPARE(answer->category, category);
        QCOMPARE(answer->payload, payload);
    }
}

// The example in the tool's README and the demo's scenario stay valid scripts.
void tst_ScriptParser::documentedScenariosParse_data()
{
    QTest::addColumn<QString>("script");

    // PLK_PEER_README and DEMO_SCENARIO have to be defined by the build as string literals,
    // because QStringLiteral takes nothing else.
    QFile readme(QStringLiteral(PLK_PEER_README));
    // Text mode turns CRLF into a plain line feed, without which the search for the opening fence
    // would miss in a CRLF copy.
    QVERIFY(readme.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(readme.readAll());
    const int heading = text.indexOf(QLatin1String("### Example"));
    QVERIFY(heading > 0);
    // The 4 skips the three backquotes and the line feed. If no fence is found, -1 + 4 gives 3,
    // which the check below refuses. The example must be the first block after the heading and
    // open with a bare fence: one with a language name after it is not found.
    const int open = text.indexOf(QLatin1String("```\n"), heading) + 4;
    const int close = text.indexOf(QLatin1String("```"), open);
    // An empty block is refused as well, since the closing fence would then stand at open itself.
    QVERIFY(open > 4 && close > open);
    QTest::newRow("README example") << text.mid(open, close - open);

    QFile demo(QStringLiteral(DEMO_SCENARIO));
    QVERIFY(demo.open(QIODevice::ReadOnly | QIODevice::Text));
    QTest::newRow("demo scenario") << QString::fromUtf8(demo.readAll());
}

void tst_ScriptParser::documentedScenariosParse()
{
    QFETCH(QString, script);
    const auto result = plkpeer::ScriptParser::parse(script);
    QVERIFY2(result.ok(),
        qPrintable(QStringLiteral("line %1: %2").arg(result.errorLine).arg(result.error)));
    // Guards against an example cut down to almost nothing that still parses. A group counts as
    // one step here.
    QVERIFY(result.steps.size() >= 5);
}

// Parsing and printing need no event loop, so no application object is made.
QTEST_APPLESS_MAIN(tst_ScriptParser)
#include "tst_scriptparser.moc"
