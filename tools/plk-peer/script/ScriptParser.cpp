// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "script/ScriptParser.h"

#include "ZORPLKPacketCodec.h"

#include <QHash>
#include <QRegularExpression>

#include <limits>

namespace plkpeer {

namespace {

    constexpr qint64 MaxMs = 3600000; // an hour: anything longer is a typo
    constexpr qint64 MaxChunk = 1 << 20;

    // A cursor over one line: whitespace-separated tokens, or the rest of the line.
    class Cursor
    {
    public:
        explicit Cursor(const QString &text)
            : m_text(text)
        {
        }

        bool atEnd()
        {
            skipBlanks();
            return m_pos >= m_text.size();
        }

        QString token()
        {
            skipBlanks();
            const int start = m_pos;
            while (m_pos < m_text.size() && !m_text.at(m_pos).isSpace())
                ++m_pos;
            return m_text.mid(start, m_pos - start);
        }

        // Everything after the blanks that follow the last token, kept verbatim so that
        // payloads may hold blanks, "#" and the like.
        QString rest()
        {
            skipBlanks();
            const QString r = m_text.mid(m_pos);
            m_pos = m_text.size();
            return r;
        }

        QChar peek()
        {
            skipBlanks();
            return m_pos < m_text.size() ? m_text.at(m_pos) : QChar();
        }

        int &pos() { return m_pos; }
        const QString &text() const { return m_text; }

    private:
        void skipBlanks()
        {
            while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
                ++m_pos;
        }

        const QString &m_text;
        int m_pos = 0;
    };

    std::optional<int> toCategory(const QString &text, QString *error)
    {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok, 10);
        if (!ok || value < std::numeric_limits<int>::min()
            || value > std::numeric_limits<int>::max()) {
            *error =
                QStringLiteral("category \"%1\" is not a signed 32-bit decimal number").arg(text);
            return std::nullopt;
        }
        return int(value);
    }

    std::optional<quint64> toId(const QString &text, QString *error)
    {
        bool ok = !text.isEmpty();
        for (const QChar c : text)
            ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const quint64 value = ok ? text.toULongLong(&ok, 10) : 0;
        if (!ok) {
            *error = QStringLiteral("id \"%1\" is not an unsigned 64-bit decimal number").arg(text);
            return std::nullopt;
        }
        return value;
    }

    std::optional<int> toNumber(
        const QString &text, const char *what, qint64 low, qint64 high, QString *error)
    {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok, 10);
        if (!ok || value < low || value > high) {
            *error = QStringLiteral("%1 \"%2\" must be a number from %3 to %4")
                         .arg(QLatin1String(what), text)
                         .arg(low)
                         .arg(high);
            return std::nullopt;
        }
        return int(value);
    }

    int hexValue(QChar c)
    {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            return c.unicode() - '0';
        if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            return c.unicode() - 'a' + 10;
        if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            return c.unicode() - 'A' + 10;
        return -1;
    }

    // A quoted item of a raw step, the cursor on its opening quote. For bytes, plain
    // characters become UTF-8 and \xHH one byte; for a packet's line, \xHH is U+00HH.
    bool readQuoted(Cursor &cursor, bool asBytes, QByteArray *bytes, QString *text, QString *error)
    {
        const QString &s = cursor.text();
        int &pos = cursor.pos();
        ++pos; // the opening quote
        while (pos < s.size()) {
            const QChar c = s.at(pos++);
            if (c == QLatin1Char('"'))
                return true;
            if (c != QLatin1Char('\\')) {
                if (asBytes)
                    bytes->append(QString(c).toUtf8());
                else
                    text->append(c);
                continue;
            }
            if (pos >= s.size())
                break;
            const QChar e = s.at(pos++);
            int code = -1;
            switch (e.unicode()) {
            case 'n':
                code = '\n';
                break;
            case 'r':
                code = '\r';
                break;
            case 't':
                code = '\t';
                break;
            case '0':
                code = 0;
                break;
            case '\\':
                code = '\\';
                break;
            case '"':
                code = '"';
                break;
            case 'x':
                if (pos + 1 < s.size() && hexValue(s.at(pos)) >= 0
                    && hexValue(s.at(pos + 1)) >= 0) {
                    code = hexValue(s.at(pos)) * 16 + hexValue(s.at(pos + 1));
                    pos += 2;
                } else {
                    *error = QStringLiteral("\\x needs two hex digits");
                    return false;
                }
                break;
            default:
                *error = QStringLiteral("unknown escape \\%1 in a quoted text").arg(e);
                return false;
            }
            if (asBytes)
                bytes->append(char(code));
            else
                text->append(QChar(code));
        }
        *error = QStringLiteral("quoted text has no closing quote");
        return false;
    }

    bool parseRaw(Cursor &cursor, Step *step, QString *error)
    {
        while (!cursor.atEnd()) {
            if (cursor.peek() == QLatin1Char('"')) {
                if (!readQuoted(cursor, true, &step->bytes, nullptr, error))
                    return false;
                continue;
            }
            const QString &s = cursor.text();
            if (QStringView(s).mid(cursor.pos()).startsWith(QLatin1String("packet\""))) {
                cursor.pos() += 6;
                QString line = QLatin1String(""); // packet"" is the empty line, not a null string
                if (!readQuoted(cursor, false, nullptr, &line, error))
                    return false;
                step->bytes += ZORPLKPacketCodec::encode(line);
                continue;
            }
            const QString hex = cursor.token();
            bool valid = hex.size() % 2 == 0;
            for (const QChar c : hex)
                valid = valid && hexValue(c) >= 0;
            if (!valid) {
                *error =
                    QStringLiteral("raw item \"%1\" is neither a quoted text, packet\"...\" nor "
                                   "an even number of hex digits")
                        .arg(hex);
                return false;
            }
            for (int i = 0; i < hex.size(); i += 2)
                step->bytes.append(char(hexValue(hex.at(i)) * 16 + hexValue(hex.at(i + 1))));
        }
        if (step->bytes.isEmpty()) {
            *error = QStringLiteral("raw needs at least one byte");
            return false;
        }
        return true;
    }

    // within=MS, gap=MS and the like: the value, or nothing when the token is another key.
    bool takeOption(const QString &token, const char *key, QString *value)
    {
        const QString prefix = QLatin1String(key) + QLatin1Char('=');
        if (!token.startsWith(prefix))
            return false;
        *value = token.mid(prefix.size());
        return true;
    }

    // The name of an expect's match, for a later reply-to: letters, digits, "_", "-" and ".".
    bool isLabel(const QString &name, QString *error)
    {
        bool ok = !name.isEmpty();
        for (const QChar c : name)
            ok = ok
                && ((c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                    || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                    || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')
                    || c == QLatin1Char('-') || c == QLatin1Char('.'));
        if (!ok)
            *error = QStringLiteral("label \"%1\" must be letters, digits, _, - or .").arg(name);
        return ok;
    }

    bool parseExpect(Cursor &cursor, Step *step, QString *error)
    {
        const QString category = cursor.token();
        if (category.isEmpty()) {
            *error = QStringLiteral("expect needs a category, or * for any");
            return false;
        }
        if (category == QLatin1String("*")) {
            step->anyCategory = true;
        } else {
            const auto value = toCategory(category, error);
            if (!value)
                return false;
            step->category = *value;
        }
        while (!cursor.atEnd()) {
            // The payload clause takes the rest of the line, blanks included.
            const QStringView ahead = QStringView(cursor.text()).mid(cursor.pos());
            if (ahead.startsWith(QLatin1String("payload="))
                || ahead.startsWith(QLatin1String("payload~"))) {
                const bool regex = ahead.at(7) == QLatin1Char('~');
                cursor.pos() += 8;
                const QString text = cursor.text().mid(cursor.pos());
                cursor.pos() = cursor.text().size();
                const QString clause = ScriptParser::clauseInPayload(text);
                if (!clause.isEmpty()) {
                    *error =
                        QStringLiteral("%1 after the payload clause: the payload clause comes "
                                       "last and takes the rest of the line, so give %1 before "
                                       "it (a payload that holds \" %1\" is matched with "
                                       "payload~)")
                            .arg(clause);
                    return false;
                }
                if (regex) {
                    step->pattern = QRegularExpression(text);
                    if (text.isEmpty() || !step->pattern.isValid()) {
                        *error = text.isEmpty() ? QStringLiteral("payload~ needs a pattern")
                                                : QStringLiteral("bad payload pattern: %1")
                                                      .arg(step->pattern.errorString());
                        return false;
                    }
                    step->match = Step::PayloadMatch::Regex;
                } else {
                    step->payload = text;
                    step->match = Step::PayloadMatch::Exact;
                }
                break;
            }
            const QString token = cursor.token();
            QString value;
            if (takeOption(token, "flag", &value)) {
                if (value != QLatin1String("0") && value != QLatin1String("1")) {
                    *error = QStringLiteral("flag must be 0 or 1, not \"%1\"").arg(value);
                    return false;
                }
                step->checkFlag = true;
                step->flag = value == QLatin1String("1");
            } else if (takeOption(token, "id", &value)) {
                const auto id = toId(value, error);
                if (!id)
                    return false;
                step->checkId = true;
                step->id = *id;
            } else if (takeOption(token, "within", &value)) {
                const auto ms = toNumber(value, "within", 0, MaxMs, error);
                if (!ms)
                    return false;
                step->withinMs = *ms;
            } else if (takeOption(token, "as", &value)) {
                if (!isLabel(value, error))
                    return false;
                step->label = value;
            } else {
                *error = QStringLiteral("unknown expect clause \"%1\" (flag=, id=, within=, as=, "
                                        "payload=, payload~)")
                             .arg(token);
                return false;
            }
        }
        return true;
    }

    bool noMore(Cursor &cursor, const QString &keyword, QString *error)
    {
        if (cursor.atEnd())
            return true;
        *error = QStringLiteral("unexpected \"%1\" after %2").arg(cursor.rest(), keyword);
        return false;
    }

} // namespace

std::optional<Step> ScriptParser::parseLine(const QString &rawLine, int lineNumber, QString *error)
{
    error->clear();
    QString line = rawLine;
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    Cursor cursor(line);
    if (cursor.atEnd() || cursor.peek() == QLatin1Char('#'))
        return std::nullopt;

    Step step;
    step.lineNumber = lineNumber;
    step.source = line.trimmed();
    const QString keyword = cursor.token();

    auto fail = [&](const QString &message) {
        if (error->isEmpty())
            *error = message;
        return std::nullopt;
    };

    if (keyword == QLatin1String("request")) {
        step.kind = Step::Kind::Request;
        const QString category = cursor.token();
        const QString id = cursor.token();
        if (id.isEmpty())
            return fail(QStringLiteral("request needs a category and an id: request CATEGORY ID "
                                       "[PAYLOAD]"));
        const auto c = toCategory(category, error);
        if (!c)
            return fail({});
        const auto i = toId(id, error);
        if (!i)
            return fail({});
        if (*i == 0)
            return fail(QStringLiteral("a request needs an id other than 0"));
        step.category = *c;
        step.id = *i;
        step.payload = cursor.rest();
    } else if (keyword == QLatin1String("notify")) {
        step.kind = Step::Kind::Notify;
        const QString category = cursor.token();
        if (category.isEmpty())
            return fail(QStringLiteral("notify needs a category: notify CATEGORY [PAYLOAD]"));
        const auto c = toCategory(category, error);
        if (!c)
            return fail({});
        step.category = *c;
        step.payload = cursor.rest();
    } else if (keyword == QLatin1String("reply")) {
        step.kind = Step::Kind::Reply;
        step.payload = cursor.rest();
    } else if (keyword == QLatin1String("reply-to")) {
        step.kind = Step::Kind::ReplyTo;
        const QString label = cursor.token();
        if (label.isEmpty())
            return fail(QStringLiteral("reply-to needs the label of an expect: reply-to LABEL "
                                       "[PAYLOAD]"));
        if (!isLabel(label, error))
            return fail({});
        step.label = label;
        step.payload = cursor.rest();
    } else if (keyword == QLatin1String("sendline")) {
        step.kind = Step::Kind::SendLine;
        step.payload = cursor.rest();
    } else if (keyword == QLatin1String("raw")) {
        step.kind = Step::Kind::Raw;
        if (!parseRaw(cursor, &step, error))
            return fail({});
    } else if (keyword == QLatin1String("split")) {
        step.kind = Step::Kind::Split;
        const QString bytes = cursor.token();
        if (bytes.isEmpty())
            return fail(QStringLiteral("split needs a chunk size: split BYTES [gap=MS]"));
        const auto chunk = toNumber(bytes, "chunk size", 1, MaxChunk, error);
        if (!chunk)
            return fail({});
        step.chunk = *chunk;
        if (!cursor.atEnd()) {
            QString value;
            const QString token = cursor.token();
            if (!takeOption(token, "gap", &value))
                return fail(QStringLiteral("unknown split option \"%1\" (gap=MS)").arg(token));
            const auto gap = toNumber(value, "gap", 0, MaxMs, error);
            if (!gap)
                return fail({});
            step.gapMs = *gap;
            if (!noMore(cursor, keyword, error))
                return fail({});
        }
    } else if (keyword == QLatin1String("expect")) {
        step.kind = Step::Kind::Expect;
        if (!parseExpect(cursor, &step, error))
            return fail({});
    } else if (keyword == QLatin1String("unordered")) {
        step.kind = Step::Kind::Unordered;
        if (!noMore(cursor, keyword, error))
            return fail({});
    } else if (keyword == QLatin1String("end")) {
        return fail(QStringLiteral("end closes an unordered group, and none is open"));
    } else if (keyword == QLatin1String("expect-none")) {
        step.kind = Step::Kind::ExpectNone;
        step.withinMs = 0;
        if (!parseExpect(cursor, &step, error))
            return fail({});
        if (!step.label.isEmpty())
            return fail(QStringLiteral("expect-none matches nothing to label: as= is for expect"));
    } else if (keyword == QLatin1String("expect-disconnect")) {
        step.kind = Step::Kind::ExpectDisconnect;
        if (!cursor.atEnd()) {
            QString value;
            const QString token = cursor.token();
            if (!takeOption(token, "within", &value))
                return fail(QStringLiteral("unknown expect-disconnect option \"%1\" (within=MS)")
                                .arg(token));
            const auto ms = toNumber(value, "within", 0, MaxMs, error);
            if (!ms)
                return fail({});
            step.withinMs = *ms;
            if (!noMore(cursor, keyword, error))
                return fail({});
        }
    } else if (keyword == QLatin1String("wait")) {
        step.kind = Step::Kind::Wait;
        const QString ms = cursor.token();
        if (ms.isEmpty())
            return fail(QStringLiteral("wait needs a time in milliseconds: wait MS"));
        const auto value = toNumber(ms, "wait", 0, MaxMs, error);
        if (!value)
            return fail({});
        step.waitMs = *value;
        if (!noMore(cursor, keyword, error))
            return fail({});
    } else if (keyword == QLatin1String("down")) {
        step.kind = Step::Kind::Down;
        const QString ms = cursor.token();
        if (ms.isEmpty())
            return fail(QStringLiteral("down needs a time in milliseconds: down MS"));
        const auto value = toNumber(ms, "down", 0, MaxMs, error);
        if (!value)
            return fail({});
        step.waitMs = *value;
        if (!noMore(cursor, keyword, error))
            return fail({});
    } else if (keyword == QLatin1String("close")) {
        step.kind = Step::Kind::Close;
        if (!noMore(cursor, keyword, error))
            return fail({});
    } else {
        return fail(QStringLiteral("unknown step \"%1\" (request, notify, reply, reply-to, "
                                   "sendline, raw, split, expect, unordered, expect-none, "
                                   "expect-disconnect, wait, close, down)")
                        .arg(keyword));
    }
    return step;
}

ScriptParser::Result ScriptParser::parse(const QString &script)
{
    Result result;
    const QStringList lines = script.split(QLatin1Char('\n'));
    bool expected = false;
    QHash<QString, int> labels; // label of an expect, the line that gave it
    int pendingSplit = 0; // line of a split still waiting for its sending step
    int group = -1; // the open unordered group, an index into result.steps
    auto failAt = [&result](int line, const QString &error) {
        result.errorLine = line;
        result.error = error;
        result.steps.clear();
        return result;
    };
    for (int i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines.at(i).trimmed();
        if (group >= 0 && trimmed.startsWith(QLatin1String("end"))
            && (trimmed.size() == 3 || trimmed.at(3).isSpace())) {
            if (trimmed.size() > 3)
                return failAt(i + 1,
                    QStringLiteral("unexpected \"%1\" after end").arg(trimmed.mid(4).trimmed()));
            Step &opened = result.steps[group];
            if (opened.members.empty())
                return failAt(i + 1,
                    QStringLiteral("the unordered group of line %1 has no expect")
                        .arg(opened.lineNumber));
            group = -1;
            continue;
        }
        QString error;
        const auto step = parseLine(lines.at(i), i + 1, &error);
        if (!error.isEmpty())
            return failAt(i + 1, error);
        if (!step)
            continue;
        QString crossError;
        if (group >= 0 && step->kind != Step::Kind::Expect)
            crossError = QStringLiteral("only expect steps go in the unordered group of line %1, "
                                        "which end closes")
                             .arg(result.steps.at(group).lineNumber);
        else if (step->kind == Step::Kind::Reply && !expected)
            crossError = QStringLiteral("reply needs an expect before it: it answers the host "
                                        "line that the expect matched");
        else if (step->kind == Step::Kind::ReplyTo && !labels.contains(step->label))
            crossError =
                QStringLiteral("reply-to %1 needs an expect with as=%1 before it").arg(step->label);
        else if (step->kind == Step::Kind::Expect && !step->label.isEmpty()
            && labels.contains(step->label))
            crossError = QStringLiteral("label %1 is already given at line %2")
                             .arg(step->label)
                             .arg(labels.value(step->label));
        else if (pendingSplit && !step->sends())
            crossError = QStringLiteral("split at line %1 must be followed by a sending step")
                             .arg(pendingSplit);
        if (!crossError.isEmpty())
            return failAt(i + 1, crossError);
        if (step->kind == Step::Kind::Expect) {
            expected = true;
            if (!step->label.isEmpty())
                labels.insert(step->label, i + 1);
        }
        pendingSplit = step->kind == Step::Kind::Split ? i + 1 : 0;
        if (group >= 0) {
            // The group waits as long as the longest time of its expects.
            Step &opened = result.steps[group];
            opened.withinMs =
                opened.members.empty() ? step->withinMs : qMax(opened.withinMs, step->withinMs);
            opened.members.push_back(*step);
            continue;
        }
        if (step->kind == Step::Kind::Unordered)
            group = int(result.steps.size());
        result.steps.append(*step);
    }
    if (group >= 0)
        return failAt(
            result.steps.at(group).lineNumber, QStringLiteral("the unordered group has no end"));
    if (pendingSplit) {
        result.errorLine = pendingSplit;
        result.error =
            QStringLiteral("split at the end of the script has no sending step after it");
        result.steps.clear();
    } else if (result.steps.isEmpty()) {
        result.errorLine = qMax(1, int(lines.size()));
        result.error = QStringLiteral("the script has no steps");
    }
    return result;
}

QString ScriptParser::clauseInPayload(const QString &text)
{
    static const QRegularExpression clause(QStringLiteral("\\s(flag|id|within|as)="));
    const auto match = clause.match(text);
    return match.hasMatch() ? match.captured(1) + QLatin1Char('=') : QString();
}

std::optional<ScriptParser::Answer> ScriptParser::parseAnswer(const QString &option, QString *error)
{
    const int equals = option.indexOf(QLatin1Char('='));
    if (equals <= 0) {
        *error = QStringLiteral("--answer wants CATEGORY=PAYLOAD, not \"%1\"").arg(option);
        return std::nullopt;
    }
    const auto category = toCategory(option.left(equals), error);
    if (!category)
        return std::nullopt;
    return Answer { *category, option.mid(equals + 1) };
}

} // namespace plkpeer
