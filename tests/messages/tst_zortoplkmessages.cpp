// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The outbound messages as values: category and payload of every class, the overloads
// of the file message, the JSON and progress messages, copies and moves.
#include "ZOR4Socket.h"

#include <QDialog>
#include <QTest>
#include <QWidget>

#include <climits>
#include <functional>
#include <memory>
#include <type_traits>

using MessagePtr = std::shared_ptr<ZORToPLKMessage>;
// Runs the copy and move checks with the static type of the row's message.
using ValueCheck = std::function<void(const ZORToPLKMessage &)>;
// Qt Test stores column values in QVariant, so the column types that Qt does not know must be
// declared before addColumn() and QFETCH use them. The macro specializes a Qt template, hence its
// place outside the unnamed namespace.
Q_DECLARE_METATYPE(MessagePtr)
Q_DECLARE_METATYPE(ValueCheck)
Q_DECLARE_METATYPE(std::wstring)

namespace {

// Code unit for code unit: QString::fromStdWString() would drop a leading U+FEFF.
QString payloadOf(const ZORToPLKMessage &message)
{
    // Kept in a local so that the characters outlive the conversion below.
    const std::wstring value = message.MessageValue();
    // With a two-byte wchar_t the units are UTF-16 already. They are copied by count, so an
    // embedded U+0000 or a lone surrogate comes through.
    if (sizeof(wchar_t) == 2)
        return QString(reinterpret_cast<const QChar *>(value.data()), int(value.size()));
    QString text;
    for (const wchar_t c : value) {
        const char32_t code = char32_t(c);
        // A code point above U+FFFF takes two QString units: U+1F600 becomes 0xD83D followed by
        // 0xDE00.
        if (QChar::requiresSurrogates(code)) {
            text += QChar(QChar::highSurrogate(code));
            text += QChar(QChar::lowSurrogate(code));
        } else {
            text += QChar(ushort(code));
        }
    }
    return text;
}

// Copies and moves of X carry payload, category and id; the source of a move keeps
// all three (a defaulted move would empty its std::wstring).
template <class X>
void checkValueSemantics(const ZORToPLKMessage &original)
{
    // Equal size means that a copy made through the base class, as in baseMessage(), has no
    // derived field to lose.
    static_assert(sizeof(X) == sizeof(ZORToPLKMessage), "a message adds no data");
    static_assert(std::has_virtual_destructor<X>::value, "destroyed through the base");

    // The cast throws std::bad_cast if the row's message is not an X. addRow() picks the message
    // class and this check from the same X, so the two agree.
    const X &typed = dynamic_cast<const X &>(original);
    const QString payload = payloadOf(typed);
    // Payload and category are compared with the untouched original. The id is passed in because
    // the steps below change it on purpose.
    const auto same = [&](const X &message, quint64 id) {
        return payloadOf(message) == payload
                && message.MessageCategory() == typed.MessageCategory()
                && message.MessageId() == id;
    };

    // The id 42 differs from the initial 0, so a copy or move that drops the id is noticed.
    X source(typed);
    source.SetMessageId(42);
    X moved(std::move(source));
    // A failing QVERIFY leaves only this function. The calling test goes on, but is still reported
    // as failed.
    QVERIFY(same(moved, 42));
    QVERIFY2(same(source, 42), "move construction emptied its source");

    // The target starts with id 7, so reading 42 afterwards proves that the assignment replaced
    // it. The source is the object already moved from once, which must still hold everything.
    X target(typed);
    target.SetMessageId(7);
    target = std::move(source);
    QVERIFY(same(target, 42));
    QVERIFY2(same(source, 42), "move assignment emptied its source");

    // Assigning through a second name for the same object checks that self-assignment keeps
    // payload, category and id.
    X &alias = target;
    target = alias;
    QVERIFY(same(target, 42));

    // Copy assignment must bring the id 42 over and leave two independent objects: setting the
    // copy's id to 0 may not reach the message it was copied from.
    X copied(typed);
    copied = moved;
    QVERIFY(same(copied, 42));
    copied.SetMessageId(0);
    QVERIFY(same(copied, 0));
    QVERIFY(same(moved, 42));
}

// Builds an X from the trailing arguments and stores it as a base pointer next to
// checkValueSemantics<X>. The function pointer preserves the static type, which the MessagePtr
// column alone would lose.
template <class X, class... Args>
void addRow(const char *name, int category, const QString &payload, Args &&...args)
{
    // The values are streamed in the order in which catalogue_data() adds its columns. Qt Test
    // checks the type of each value against its column, so both places must change together.
    QTest::newRow(name) << MessagePtr(std::make_shared<X>(std::forward<Args>(args)...))
                        << category << payload << ValueCheck(&checkValueSemantics<X>);
}

// Codes without a name of their own: errorCodeString_data() expects "UnknownError" for 13 and -1.
// Messages must still send the plain number.
const EnPLKMsgErrorCode Code13 = EnPLKMsgErrorCode(13);
const EnPLKMsgErrorCode CodeMinus1 = EnPLKMsgErrorCode(-1);

// A QDialog subclass without Q_OBJECT: the title test must see its dynamic type.
class OptionsDialog : public QDialog
{
};

// Not a dialog, although it has a title.
class TitledWidget : public QWidget
{
};

} // namespace

// Qt Test runs the private slots in order of declaration. A slot with the suffix _data fills the
// table for the slot of the same name, which then runs once per row; progressSequence() and
// baseMessage() have no table and run once.
class tst_ZORToPLKMessages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void catalogue_data();
    void catalogue();
    void fileMessageOverloads_data();
    void fileMessageOverloads();
    void dialogShowedMessage_data();
    void dialogShowedMessage();
    void progressOperation_data();
    void progressOperation();
    void progressSequence();
    void wideStringPayload_data();
    void wideStringPayload();
    void errorCodeString_data();
    void errorCodeString();
    void baseMessage();
};

// One or more rows per message class. The expected categories are written as numbers rather than
// enumerators, so a renumbered enumerator fails here instead of changing the test along with it.
void tst_ZORToPLKMessages::catalogue_data()
{
    QTest::addColumn<MessagePtr>("message");
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<ValueCheck>("valueCheck");

    addRow<ZORToPLKAskExitMessage>("AskExit true", 10015, "1", true);
    addRow<ZORToPLKAskExitMessage>("AskExit false", 10015, "0", false);

    // A code and a text are joined by ";". The separator stays when the text is empty, so the
    // receiver still finds two fields: "9;".
    addRow<ZORToPLKCalcSelectElemetsResultMessage>("CalcSelectElemets empty text", 10012, "9;",
                                                   FileNotExist, QString());
    addRow<ZORToPLKCalcSelectElemetsResultMessage>("CalcSelectElemets code 13", 10012, "13;x",
                                                   Code13, "x");
    addRow<ZORToPLKCalcSelectElemetsResultMessage>("CalcSelectElemets code -1", 10012, "-1;x",
                                                   CodeMinus1, "x");
    // A text may look like a QString::arg() marker. It has to arrive as typed and may not be
    // filled in.
    addRow<ZORToPLKCalcSelectElemetsResultMessage>("CalcSelectElemets %1 in text", 10012,
                                                   "0;%1", Successful, "%1");

    addRow<ZORToPLKDialogResultMessage>("DialogResult true", 10020, "1", true);
    addRow<ZORToPLKDialogResultMessage>("DialogResult false", 10020, "0", false);

    addRow<ZORToPLKDoProjectMergeMessage>("DoProjectMerge", 10037, "%1 a;b", "%1 a;b");

    // Blanks, tabs and line breaks at either end belong to the text; nothing is trimmed or
    // normalized.
    addRow<ZORToPLKErrorResultMessage>("ErrorResult blanks and breaks", 99999,
                                       " a\r\n b \t\n", " a\r\n b \t\n");
    addRow<ZORToPLKErrorResultMessage>("ErrorResult empty", 99999, "", QString());

    // The file message takes its category from the caller, so numbers without an enumerator,
    // negative ones and INT_MAX must pass through unchanged.
    addRow<ZORToPLKFileMessage>("File text", 12345, "x", EnMessageFromZOR4Category(12345), "x");
    addRow<ZORToPLKFileMessage>("File empty text", 10011, "", ZOR4_OpenRVNFileResult, QString());
    addRow<ZORToPLKFileMessage>("File negative category", -7, "%1",
                                EnMessageFromZOR4Category(-7), QStringLiteral("%1"));
    addRow<ZORToPLKFileMessage>("File largest category", INT_MAX, "1",
                                EnMessageFromZOR4Category(INT_MAX), true);
    addRow<ZORToPLKFileMessage>("File flag false", 0, "0", EnMessageFromZOR4Category(0), false);
    // The literal must select a text overload. By the language rules a pointer converts to bool
    // more readily than to a class such as QString, so with only those two overloads "abc" would
    // be sent as "1".
    addRow<ZORToPLKFileMessage>("File string literal", 10033, "abc", ZOR4_SyncFloorSetting,
                                "abc");

    addRow<ZORToPLKGatherCalcResultMessage>("GatherCalcResult", 10004, "2;%1%2", SystemError,
                                            "%1%2");
    addRow<ZORToPLKImportFullDataResultMessage>("ImportFullDataResult", 10029, "%1", "%1");

    addRow<ZORToPLKMainWindowLockMessage>("MainWindowLock true", 10022, "1", true);
    addRow<ZORToPLKMainWindowLockMessage>("MainWindowLock false", 10022, "0", false);

    addRow<ZORToPLKOpenRVNFileResultMessage>("OpenRVNFileResult", 10011, "C:\\p\\%1.rvn",
                                             "C:\\p\\%1.rvn");

    // Separators inside a text are not escaped: "a;b" with "c" gives the same payload as "a" with
    // "b;c" would. The payload alone does not tell where the first text ends.
    addRow<ZORToPLKPBTCalcResultMessage>("PBTCalc ; in text", 10019, "0;a;b;c", Successful,
                                         "a;b", "c");
    // Chained arg() calls would fail here. Filling "0;%2;%3" with "50%1" gives "0;50%1;%3", and
    // the next call would put "x" at the lowest marker, giving "0;50x;%3".
    addRow<ZORToPLKPBTCalcResultMessage>("PBTCalc %1 in text 1", 10019, "0;50%1;x", Successful,
                                         "50%1", "x");
    addRow<ZORToPLKPBTCalcResultMessage>("PBTCalc %1 in text 2", 10019, "0;x;50%1", Successful,
                                         "x", "50%1");
    // Each text is the other one's marker, so any second round of substitution would show up as a
    // changed or swapped field.
    addRow<ZORToPLKPBTCalcResultMessage>("PBTCalc markers swapped", 10019, "12;%2;%1",
                                         ValidityCheckFailed, "%2", "%1");
    addRow<ZORToPLKPBTCalcResultMessage>("PBTCalc empty texts", 10019, "-1;;", CodeMinus1,
                                         QString(), QString());

    // The two flags differ in both rows, so exchanging them in the payload cannot go unnoticed.
    addRow<ZORToPLKProMegerMessage>("ProMeger false true", 10036, "0;1", false, true);
    addRow<ZORToPLKProMegerMessage>("ProMeger true false", 10036, "1;0", true, false);

    addRow<ZORToPLKProgressResultMessage>("ProgressResult", 10003, "%1", "%1");
    addRow<ZORToPLKPropertyBottonResultMessage>("PropertyBottonResult", 10009, "%1 b", "%1 b");
    addRow<ZORToPLKPropertyCreateResultMessage>("PropertyCreateResult", 10007, "%1 c", "%1 c");
    addRow<ZORToPLKPropertySyncResultMessage>("PropertySyncResult", 10008, "%1 s", "%1 s");

    addRow<ZORToPLKRestoreZORProjectMessage>("RestoreZORProject", 10023, "1;%1", UserCancel,
                                             "%1");
    addRow<ZORToPLKSelectionResultMessage>("SelectionResult true", 10013, "1", true);
    addRow<ZORToPLKSelectionResultMessage>("SelectionResult false", 10013, "0", false);
    addRow<ZORToPLKShowFloorSettingResultMessage>("ShowFloorSettingResult", 10024, "12;%1",
                                                  ValidityCheckFailed, "%1");

    addRow<ZORToPLKSyncFloorInfoMessage>("SyncFloorInfo -1", 26, "-1;F1", -1, "F1");
    // The smallest int must be printed with all its digits and its sign; negating it first would
    // overflow.
    addRow<ZORToPLKSyncFloorInfoMessage>("SyncFloorInfo INT_MIN", 26, "-2147483648;%1", INT_MIN,
                                         "%1");
    addRow<ZORToPLKSyncFloorInfoMessage>("SyncFloorInfo INT_MAX empty text", 26, "2147483647;",
                                         INT_MAX, QString());
    addRow<ZORToPLKSyncFloorInfoResultMessage>("SyncFloorInfoResult", 10032, "3;%1",
                                               InvalidParam, "%1");
    addRow<ZORToPLKSyncFloorSettingMessage>("SyncFloorSetting", 10033, "%1", "%1");
    addRow<ZORToPLKSyncFloorSettingResultMessage>("SyncFloorSettingResult", 10034, "%1", "%1");
    addRow<ZORToPLKSyncProjectInfoMessage>("SyncProjectInfo", 10021, "0;%1", Successful, "%1");

    // JSON: keys sorted whatever the insertion order, compact, non-ASCII unescaped.
    addRow<ZORToPLKZORDesignResultMessage>(
            "ZORDesignResult", 10014, R"({"KZGrade":3,"ProjectName":"P","rfz":"a"};x;y)", "a",
            "P", 3, "x", "y");
    addRow<ZORToPLKZORDesignResultMessage>(
            "ZORDesignResult negative grade", 10014,
            R"({"KZGrade":-5,"ProjectName":"P","rfz":"a"};x;y)", "a", "P", -5, "x", "y");
    // The object keeps its keys when the values are empty, and both separators after it stay, so
    // the payload ends in ";;".
    addRow<ZORToPLKZORDesignResultMessage>(
            "ZORDesignResult empty texts", 10014,
            R"({"KZGrade":0,"ProjectName":"","rfz":""};;)", QString(), QString(), 0, QString(),
            QString());
    // Markers appear inside the JSON and in both texts after it, so filling a template in several
    // passes would alter at least one of them.
    addRow<ZORToPLKZORDesignResultMessage>(
            "ZORDesignResult %1 in every field", 10014,
            R"({"KZGrade":1,"ProjectName":"%2","rfz":"%1"};%1;%2)", "%1", "%2", 1, "%1", "%2");
    // Inside the JSON the quote, the backslash and the line break are escaped. After it come a
    // separator, the text ";", another separator and an empty text, which together read ";;;".
    addRow<ZORToPLKZORDesignResultMessage>(
            "ZORDesignResult escaping", 10014,
            QString::fromUtf8(
                    R"({"KZGrade":2147483647,"ProjectName":"é中","rfz":"a\"b\\c\n"};;;)"),
            "a\"b\\c\n", QString::fromUtf8("é中"), INT_MAX, ";", QString());

    addRow<ZORToPLKImportCADIdentifyMessage>("ImportCADIdentify empty", 10028,
                                             R"({"dwgpath":"","json":"","rfz":""})", QString(),
                                             QString(), QString());
    // The json argument is embedded as a string value, not as a nested object, so its quotes are
    // escaped and a reader has to parse it a second time.
    addRow<ZORToPLKImportCADIdentifyMessage>(
            "ImportCADIdentify json as a string", 10028,
            R"({"dwgpath":"d.dwg","json":"{\"a\":[1,2]}","rfz":"r"})", "r", R"({"a":[1,2]})",
            "d.dwg");
    addRow<ZORToPLKImportCADIdentifyMessage>(
            "ImportCADIdentify %1 and non-ASCII", 10028,
            QString::fromUtf8(R"({"dwgpath":"图;%3.dwg","json":"%2","rfz":"%1"})"), "%1", "%2",
            QString::fromUtf8("图;%3.dwg"));

    // Until one of its init methods is called, a progress message has its category but an empty
    // payload.
    addRow<ZORToPLKGatherCalcProgressMessage>("GatherCalcProgress new", 10035, "");
    // Without a widget the payload is empty altogether, although the flag is true; the flag is not
    // sent on its own.
    addRow<ZORToPLKDialogShowedMessage>("DialogShowed null widget", 10005, "", nullptr, true);
}

void tst_ZORToPLKMessages::catalogue()
{
    QFETCH(MessagePtr, message);
    QFETCH(int, category);
    QFETCH(QString, payload);
    QFETCH(ValueCheck, valueCheck);

    // Compared as int because some rows use categories, such as 12345 and -7, that are plain
    // numbers cast to the enumeration.
    QCOMPARE(int(message->MessageCategory()), category);
    QCOMPARE(payloadOf(*message), payload);
    // No constructor in the table assigns an id, so a new message reports 0 until SetMessageId()
    // is called.
    QCOMPARE(message->MessageId(), quint64(0));
    // Runs last, since it works on copies and leaves the row's message as it was.
    valueCheck(*message);
}

// Overload resolution happens at the call site, so each row spells its call out.
void tst_ZORToPLKMessages::fileMessageOverloads_data()
{
    // A literal 0 must still be a flag, not an ambiguous call.
    static_assert(std::is_constructible<ZORToPLKFileMessage, EnMessageFromZOR4Category, int>::value,
                  "an int still converts to the flag");

    QTest::addColumn<MessagePtr>("message");
    QTest::addColumn<QString>("payload");
    const auto c = ZOR4_ErrorResult;
    const char *pointer = "pointer";
    char buffer[] = "buffer";
    QTest::newRow("QString") << MessagePtr(new ZORToPLKFileMessage(c, QStringLiteral("abc")))
                             << "abc";
    QTest::newRow("string literal") << MessagePtr(new ZORToPLKFileMessage(c, "abc")) << "abc";
    QTest::newRow("empty literal") << MessagePtr(new ZORToPLKFileMessage(c, "")) << "";
    // The bytes must be decoded as UTF-8: these five bytes are two characters, whereas reading
    // them as Latin-1 would give five.
    QTest::newRow("UTF-8 literal") << MessagePtr(new ZORToPLKFileMessage(c, u8"é中"))
                                   << QString::fromUtf8("é中");
    QTest::newRow("const char *") << MessagePtr(new ZORToPLKFileMessage(c, pointer))
                                  << "pointer";
    // A writable array decays to char *, which needs a further conversion to const char *. It must
    // still be taken as text and not as a flag.
    QTest::newRow("char *") << MessagePtr(new ZORToPLKFileMessage(c, buffer)) << "buffer";
    // A text shorter than a UTF-8 mark, in a buffer of exactly its size: the sanitizer
    // build sees any read past its end.
    const std::unique_ptr<char[]> shortText(new char[2]{'1', '\0'});
    // The buffer holds one character and its terminator, so looking for the three bytes of a UTF-8
    // mark without stopping at the terminator would read past it.
    QTest::newRow("text shorter than a mark")
        << MessagePtr(new ZORToPLKFileMessage(c, static_cast<const char *>(shortText.get())))
        << "1";
    // A null pointer counts as empty text, for a typed pointer as well as for a bare nullptr,
    // which must also not be ambiguous between the pointer overloads.
    QTest::newRow("null const char *")
            << MessagePtr(new ZORToPLKFileMessage(c, static_cast<const char *>(nullptr))) << "";
    QTest::newRow("nullptr") << MessagePtr(new ZORToPLKFileMessage(c, nullptr)) << "";
    QTest::newRow("UTF-16 literal") << MessagePtr(new ZORToPLKFileMessage(c, u"ab%1")) << "ab%1";
    // One UTF-32 unit becomes a surrogate pair in the QString, and payloadOf() must arrive at the
    // same pair.
    QTest::newRow("UTF-32 literal")
            << MessagePtr(new ZORToPLKFileMessage(c, U"\U0001F600")) << QString::fromUtf8("😀");
    QTest::newRow("wide literal") << MessagePtr(new ZORToPLKFileMessage(c, L"wide")) << "wide";
    // A leading U+FEFF is text in every encoding, also twice.
    const QString marks = QString(2, QChar(0xfeff)) + QStringLiteral("a");
    // EF BB BF is U+FEFF in UTF-8. The literal is split in two because a hex escape takes in every
    // hex digit that follows: "\xBFa" would be read as a single, too large escape.
    QTest::newRow("UTF-8 literal with leading U+FEFF") << MessagePtr(new ZORToPLKFileMessage(c,
        "\xEF\xBB\xBF\xEF\xBB\xBF"
        "a")) << marks;
    QTest::newRow("UTF-16 literal with leading U+FEFF")
        << MessagePtr(new ZORToPLKFileMessage(c, u"\uFEFF\uFEFFa")) << marks;
    QTest::newRow("UTF-32 literal with leading U+FEFF")
        << MessagePtr(new ZORToPLKFileMessage(c, U"\uFEFF\uFEFFa")) << marks;
    QTest::newRow("wide literal with leading U+FEFF")
        << MessagePtr(new ZORToPLKFileMessage(c, L"\uFEFF\uFEFFa")) << marks;
    // No decoding is involved here, so this row shows that the message itself keeps the marks,
    // apart from what the literal overloads do.
    QTest::newRow("QString with leading U+FEFF")
        << MessagePtr(new ZORToPLKFileMessage(c, marks)) << marks;
    QTest::newRow("null wide pointer")
            << MessagePtr(new ZORToPLKFileMessage(c, static_cast<const wchar_t *>(nullptr)))
            << "";
    QTest::newRow("QLatin1String")
            << MessagePtr(new ZORToPLKFileMessage(c, QLatin1String("latin"))) << "latin";
    QTest::newRow("true") << MessagePtr(new ZORToPLKFileMessage(c, true)) << "1";
    QTest::newRow("false") << MessagePtr(new ZORToPLKFileMessage(c, false)) << "0";
    // A literal 0 is also a null pointer constant, so it could match the pointer overloads. It
    // must give the flag's "0" and not an empty text.
    QTest::newRow("literal 0") << MessagePtr(new ZORToPLKFileMessage(c, 0)) << "0";
    QTest::newRow("literal 1") << MessagePtr(new ZORToPLKFileMessage(c, 1)) << "1";
}

void tst_ZORToPLKMessages::fileMessageOverloads()
{
    QFETCH(MessagePtr, message);
    QFETCH(QString, payload);
    QCOMPARE(payloadOf(*message), payload);
    QCOMPARE(message->MessageCategory(), ZOR4_ErrorResult);
}

// The window id is known only at run time, so the rows hold the title and the expected last field,
// and the test composes the whole payload.
void tst_ZORToPLKMessages::dialogShowedMessage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QString>("third"); // the payload after the second ";"

    QTest::newRow("dialog, true") << "dialog" << "Options" << true << "Options";
    QTest::newRow("dialog, false") << "dialog" << "Options" << false << "Options";
    QTest::newRow("dialog, empty title") << "dialog" << "" << true << "";
    // The title is the last field, so a reader that splits at the first two separators only gets
    // it back whole, even with ";" in it.
    QTest::newRow("dialog, ; and markers in title") << "dialog" << "a;b;%1 %2" << true
                                                    << "a;b;%1 %2";
    QTest::newRow("dialog subclass") << "subclass" << "Sub" << true << "Sub";
    // The title is set but must not be sent, because the widget is not a dialog; the separator
    // before the empty field remains.
    QTest::newRow("plain widget") << "widget" << "Ignored" << false << "";
}

void tst_ZORToPLKMessages::dialogShowedMessage()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(bool, flag);
    QFETCH(QString, third);

    std::unique_ptr<QWidget> widget;
    if (kind == "dialog")
        widget.reset(new QDialog);
    else if (kind == "subclass")
        widget.reset(new OptionsDialog);
    else
        widget.reset(new TitledWidget);
    widget->setWindowTitle(title);

    // The message is built before the test asks for winId(), which creates the native window if
    // there is none yet. The constructor therefore has to obtain the id itself for the comparison
    // to hold.
    const ZORToPLKDialogShowedMessage message(widget.get(), flag);
    const quint64 winId = widget->winId();
    QVERIFY(winId != 0);
    QCOMPARE(message.MessageCategory(), ZOR4_DialogShowed);
    QCOMPARE(message.MessageId(), quint64(0));
    // The id is written in decimal. A dialog titled "Options" with window id 1234 and a true flag
    // gives "1;1234;Options".
    QCOMPARE(payloadOf(message),
             QString(flag ? "1" : "0") + ';' + QString::number(winId) + ';' + third);
}

namespace {
// Stands for the init method a row calls, so that a table can hold the choice as data.
enum class Progress { Info, Pos, Range, State };

// Only Info uses the text and only the other three use the number; a row fills the unused one with
// a placeholder.
void applyProgress(ZORToPLKGatherCalcProgressMessage &message, Progress op, const QString &text,
                   int number)
{
    switch (op) {
    case Progress::Info:
        message.initProgressInfo(text);
        break;
    case Progress::Pos:
        message.initProgressPos(number);
        break;
    case Progress::Range:
        message.initProgressRange(number);
        break;
    case Progress::State:
        message.initProgressState(number);
        break;
    }
}
} // namespace
// Has to follow the enumeration and stand at global scope, before the first addColumn<Progress>().
Q_DECLARE_METATYPE(Progress)

void tst_ZORToPLKMessages::progressOperation_data()
{
    QTest::addColumn<Progress>("op");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("payload");

    QTest::newRow("pos 5") << Progress::Pos << QString() << 5 << "ProgressPos;5";
    QTest::newRow("pos INT_MIN") << Progress::Pos << QString() << INT_MIN
                                 << "ProgressPos;-2147483648";
    // Negative numbers are passed on as they are, neither clamped nor refused.
    QTest::newRow("range -1") << Progress::Range << QString() << -1 << "ProgressRange;-1";
    QTest::newRow("range INT_MAX") << Progress::Range << QString() << INT_MAX
                                   << "ProgressRange;2147483647";
    QTest::newRow("state 2") << Progress::State << QString() << 2 << "ProgressState;2";
    QTest::newRow("info empty") << Progress::Info << QString() << 0 << "ProgressInfo;";
    // Markers in the style of arg() and of printf are both plain text, so the progress text may
    // not serve as a format string.
    QTest::newRow("info markers") << Progress::Info << "%1 of %2;%s %d" << 0
                                  << "ProgressInfo;%1 of %2;%s %d";
    QTest::newRow("info non-BMP") << Progress::Info << QString::fromUtf8("步骤 😀") << 0
                                  << QString::fromUtf8("ProgressInfo;步骤 😀");
    // The text is cut at the first U+0000: of "ab", U+0000, "cd" only "ab" is sent. With U+0000 in
    // front just the prefix remains.
    const QString withNul = QStringLiteral("ab") + QChar(0) + QStringLiteral("cd");
    QTest::newRow("info ends at U+0000") << Progress::Info << withNul << 0 << "ProgressInfo;ab";
    QTest::newRow("info U+0000 first") << Progress::Info << (QChar(0) + QStringLiteral("x")) << 0
                                       << "ProgressInfo;";
    // 1010 units fill the old fixed buffer; longer texts go whole, and a surrogate
    // pair across that boundary stays a pair.
    const QString fits(1010, QLatin1Char('a'));
    QTest::newRow("info 1010 units") << Progress::Info << fits << 0 << "ProgressInfo;" + fits;
    // After 1009 letters the pair takes units 1010 and 1011, so a cut after unit 1010 would split
    // it. The 3000 letters behind it show that nothing is cut off later either.
    const QString pairAcross =
            QString(1009, QLatin1Char('b')) + QString::fromUtf8("😀") + QString(3000, 'c');
    QTest::newRow("info long, pair across 1010") << Progress::Info << pairAcross << 0
                                                 << "ProgressInfo;" + pairAcross;
}

void tst_ZORToPLKMessages::progressOperation()
{
    QFETCH(Progress, op);
    QFETCH(QString, text);
    QFETCH(int, number);
    QFETCH(QString, payload);

    ZORToPLKGatherCalcProgressMessage message;
    message.initProgressRange(100); // replaced, never appended to
    applyProgress(message, op, text, number);
    QCOMPARE(payloadOf(message), payload);
    QCOMPARE(message.MessageCategory(), ZOR4_GatherCalcProgress);
    QCOMPARE(message.MessageId(), quint64(0));
}

// Follows a single message through several operations: each one replaces the payload, while the id
// and the category persist.
void tst_ZORToPLKMessages::progressSequence()
{
    ZORToPLKGatherCalcProgressMessage message;
    QCOMPARE(payloadOf(message), QString());
    QCOMPARE(message.MessageCategory(), ZOR4_GatherCalcProgress);

    // The id is set while the payload is still empty, and the operation that follows must not
    // reset it to 0.
    message.SetMessageId(9); // before any operation
    message.initProgressPos(5);
    QCOMPARE(payloadOf(message), QStringLiteral("ProgressPos;5"));
    QCOMPARE(message.MessageId(), quint64(9));

    message.initProgressState(2);
    QCOMPARE(payloadOf(message), QStringLiteral("ProgressState;2"));

    message.SetMessageId(77); // between operations
    message.initProgressInfo(QStringLiteral("half"));
    QCOMPARE(payloadOf(message), QStringLiteral("ProgressInfo;half"));
    message.initProgressRange(-1);
    QCOMPARE(payloadOf(message), QStringLiteral("ProgressRange;-1"));
    QCOMPARE(message.MessageId(), quint64(77));
    QCOMPARE(message.MessageCategory(), ZOR4_GatherCalcProgress);

    // A copy taken between operations keeps its item.
    const ZORToPLKGatherCalcProgressMessage snapshot(message);
    // Changing the original after the copy was taken must leave the snapshot's payload alone.
    message.initProgressPos(6);
    QCOMPARE(payloadOf(snapshot), QStringLiteral("ProgressRange;-1"));
    QCOMPARE(payloadOf(message), QStringLiteral("ProgressPos;6"));
}

// MessageValue() holds what wchar_t holds: UTF-32 on Linux, where an unpaired
// surrogate, which UTF-32 cannot hold, becomes U+FFFD; UTF-16 on Windows, where the
// text passes unchanged, a lone surrogate included.
void tst_ZORToPLKMessages::wideStringPayload_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::wstring>("wide");

    // Selects the expected value for a lone surrogate by the width of wchar_t, not by a platform
    // macro.
    const bool utf16 = sizeof(wchar_t) == 2;
    QTest::newRow("BMP") << QString::fromUtf8("aé中") << std::wstring(L"a\u00e9\u4e2d");
    QTest::newRow("non-BMP") << QString::fromUtf8("x😀") << std::wstring(L"x\U0001F600");
    QTest::newRow("lone high surrogate")
        << (QStringLiteral("a") + QChar(0xD83D) + "b")
        << (utf16 ? std::wstring { L'a', wchar_t(0xD83D), L'b' } : std::wstring(L"a\uFFFDb"));
    QTest::newRow("lone low surrogate")
        << (QChar(0xDE00) + QStringLiteral("b"))
        << (utf16 ? std::wstring { wchar_t(0xDE00), L'b' } : std::wstring(L"\uFFFDb"));
}

void tst_ZORToPLKMessages::wideStringPayload()
{
    QFETCH(QString, text);
    QFETCH(std::wstring, wide);
    const ZORToPLKErrorResultMessage message(text);
    // Compared as wide strings, without payloadOf(), so that the check covers the units themselves
    // and not the test's own conversion back.
    QVERIFY(message.MessageValue() == wide);
}

void tst_ZORToPLKMessages::errorCodeString_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    // The position in the array is the code, from 0 for "Successful" to 12 for
    // "ValidityCheckFailed". A new code needs its name here and a higher limit in the loop below.
    const char *const names[] = { "Successful",       "UserCancel",       "SystemError",
                                  "InvalidParam",     "ImportRfzFailed",  "ExportRfzFailed",
                                  "ImportJsonFailed", "ExportJsonFailed", "InvalidType",
                                  "FileNotExist",     "FileIsOpened",     "FileNotSupport",
                                  "ValidityCheckFailed" };
    for (int code = 0; code <= 12; ++code)
        QTest::addRow("%d", code) << code << names[code];
    // Codes on either side of the known range, including both int limits, must give a name and not
    // index outside a table.
    QTest::newRow("13") << 13 << "UnknownError";
    QTest::newRow("-1") << -1 << "UnknownError";
    QTest::newRow("INT_MIN") << INT_MIN << "UnknownError";
    QTest::newRow("INT_MAX") << INT_MAX << "UnknownError";
}

void tst_ZORToPLKMessages::errorCodeString()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QCOMPARE(ZORToPLKMessage::GetErrorCodeString(EnPLKMsgErrorCode(code)), name);
}

void tst_ZORToPLKMessages::baseMessage()
{
    const ZORToPLKMessage empty;
    QVERIFY(empty.MessageValue().empty());
    QCOMPARE(empty.MessageId(), quint64(0));

    // Appending to the returned string must not reach the message, whose payload stays "keep".
    ZORToPLKErrorResultMessage message(QStringLiteral("keep"));
    std::wstring value = message.MessageValue();
    value += L"changed";
    QCOMPARE(payloadOf(message), QStringLiteral("keep"));

    // Assigned through the base, a message keeps its own class.
    ZORToPLKMessage &base = message;
    // Payload and category come over from the right-hand side, while the object's type cannot
    // change. An ErrorResult object thus reports the AskExit category, so the category is stored
    // data and not tied to the class.
    base = ZORToPLKAskExitMessage(true);
    QVERIFY(typeid(base) == typeid(ZORToPLKErrorResultMessage));
    QCOMPARE(payloadOf(message), QStringLiteral("1"));
    QCOMPARE(message.MessageCategory(), ZOR4_AskExit);
}

// The tests create widgets, so a QApplication is needed; QTEST_MAIN provides it when Qt Widgets is
// in use. The moc file is included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_ZORToPLKMessages)
#include "tst_zortoplkmessages.moc"
