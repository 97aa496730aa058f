// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "script/ScriptRunner.h"

#include "ZORPLKPacketCodec.h"
#include "Printer.h"
#include "Server.h"

#include <QSet>

#include <functional>

namespace plkpeer {

// Runs a list of steps as a state machine on the Qt event loop. runNext() picks a step and
// runStep() starts it; the step then ends in pass() or fail(), either at once or after wait() has
// recorded in m_waiting what it waits for and started the one timer. Server signals and
// onTimeout() look at m_waiting to decide whether they concern the current step. Host lines go
// into m_unmatched whatever step runs, and the expects take them from there. The server and
// printer are held by reference, so both must outlive the runner.
ScriptRunner::ScriptRunner(Server &server, Printer &printer, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_printer(printer)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ScriptRunner::onTimeout);
    connect(&server, &Server::lineReceived, this, &ScriptRunner::onLine);
    connect(&server, &Server::hostConnected, this, &ScriptRunner::onConnected);
    connect(&server, &Server::hostDisconnected, this, &ScriptRunner::onDisconnected);
}

void ScriptRunner::appendStep(const Step &step)
{
    m_steps.append(step);
    // After the start, m_running stays true between pass() and the queued runNext(), so a step
    // added then is just stored. Starting it here would let the queued call start another step on
    // top of it.
    if (m_started && !m_running)
        runNext();
}

void ScriptRunner::start()
{
    if (m_started)
        return;
    m_started = true;
    runNext();
}

void ScriptRunner::runNext()
{
    m_running = false;
    // m_index still names the step that ended, or is -1 at the start. An empty script therefore
    // passes at once, with finished(0) emitted from inside start(), so receivers must be connected
    // before that call.
    if (m_index + 1 >= m_steps.size()) {
        if (!m_interactive) {
            m_printer.done(0, QStringLiteral("script passed: all %1 steps").arg(m_steps.size()));
            emit finished(0);
        }
        return; // an interactive run waits for the next typed step
    }
    ++m_index;
    m_running = true;
    runStep();
}

void ScriptRunner::runStep()
{
    const Step &step = m_steps.at(m_index);
    using Kind = Step::Kind;

    // A typed step fails at once instead of holding up the next one, while a scripted one waits
    // and is started by onConnected().
    if (step.sends() && !m_server.isConnected()) {
        if (m_interactive) {
            fail(QStringLiteral("no host is connected"));
            return;
        }
        wait(Waiting::Host, m_hostTimeoutMs); // runStep() again once one connects
        return;
    }

    switch (step.kind) {
    case Kind::Request:
        sendPacket(ZORPLKMessageLine::compose(step.category, true, step.id, step.payload));
        return;
    case Kind::Notify:
        sendPacket(ZORPLKMessageLine::compose(step.category, false, 0, step.payload));
        return;
    case Kind::Reply:
        if (!m_lastMatched) {
            fail(QStringLiteral(
                "no host line has been matched yet, so there is nothing to reply to"));
            return;
        }
        sendPacket(ZORPLKMessageLine::compose(
            m_lastMatched->category, false, m_lastMatched->id, step.payload));
        return;
    case Kind::ReplyTo: {
        const auto it = m_labelled.constFind(step.label);
        if (it == m_labelled.constEnd()) {
            fail(QStringLiteral("no host line has been matched as %1 yet").arg(step.label));
            return;
        }
        sendPacket(ZORPLKMessageLine::compose(it->category, false, it->id, step.payload));
        return;
    }
    case Kind::SendLine:
        sendPacket(step.payload);
        return;
    case Kind::Raw:
        m_printer.raw(step.bytes);
        sendBytes(step.bytes);
        return;
    case Kind::Split:
        // A split writes nothing itself: its values stay here until sendBytes() picks them up,
        // even with expects or waits in between.
        m_splitChunk = step.chunk;
        m_splitGapMs = step.gapMs;
        pass();
        return;
    case Kind::Unordered:
        // takeGroup() relies on this check too: it reads the last entry of the match list and so
        // needs at least one member.
        if (step.members.empty()) {
            // Typed one line at a time, a group has no expects to hold.
            fail(QStringLiteral("unordered ... end groups the expects of a script; type each "
                                "expect on its own"));
            return;
        }
        Q_FALLTHROUGH();
    case Kind::Expect:
        if (takeMatch())
            pass();
        else
            wait(Waiting::Line, step.withinMs);
        return;
    case Kind::ExpectNone:
        // Lines left from before this step count too, so they are searched first; onLine() then
        // checks just the new ones. Nothing is removed, so a later expect can still take the lines
        // that passed.
        for (const auto &line : qAsConst(m_unmatched)) {
            if (matches(line)) {
                fail(QStringLiteral("the host sent a line that must not come: %1")
                         .arg(Printer::escaped(ZORPLKMessageLine::compose(
                             line.category, line.flag, line.id, line.payload))));
                return;
            }
        }
        wait(Waiting::NoLine, step.withinMs);
        return;
    case Kind::ExpectDisconnect:
        if (!m_server.isConnected())
            pass();
        else
            wait(Waiting::Disconnect, step.withinMs);
        return;
    case Kind::Wait:
        wait(Waiting::Timer, step.waitMs);
        return;
    case Kind::Close:
        if (!m_server.isConnected()) {
            pass(QStringLiteral("no host was connected"));
            return;
        }
        // m_waiting is Nothing here, so onDisconnected() ignores a signal raised by this call and
        // the step passes just once.
        m_server.closeHost();
        pass();
        return;
    case Kind::Down:
        m_server.stopListening();
        m_printer.note(QStringLiteral("down for %1 ms: port %2 refuses connections")
                           .arg(step.waitMs)
                           .arg(m_server.port()));
        // The step stays in progress for the whole pause; onTimeout() then opens the port again
        // and passes or fails by the result.
        wait(Waiting::Down, step.waitMs);
        return;
    }
}

void ScriptRunner::sendPacket(const QString &line)
{
    // An empty packet means that the line could not be framed. It must not reach sendBytes(),
    // where zero bytes could count as all sent and pass the step.
    const QByteArray packet = ZORPLKPacketCodec::encode(line);
    if (packet.isEmpty()) {
        fail(QStringLiteral("the line is too long for the eight-digit length field"));
        return;
    }
    m_printer.line(Printer::Direction::PlkToHost, line, packet);
    sendBytes(packet);
}

void ScriptRunner::sendBytes(const QByteArray &bytes)
{
    m_chunkBytes = bytes;
    m_chunkPos = 0;
    // Without a split the whole buffer is one chunk. The split size is cleared below so that it
    // shapes one sending step only. With 10 bytes and a split of 4 the writes are 4, 4 and 2
    // bytes; a split of 10 or more gives a single write and no note.
    m_chunkSize = m_splitChunk > 0 ? m_splitChunk : int(bytes.size());
    m_chunkGapMs = m_splitGapMs;
    m_splitChunk = 0;
    if (m_chunkSize < bytes.size())
        m_printer.note(QStringLiteral("sending it in chunks of %1 bytes, %2 ms apart")
                           .arg(m_chunkSize)
                           .arg(m_chunkGapMs));
    writeChunk();
}

void ScriptRunner::writeChunk()
{
    const QByteArray chunk = m_chunkBytes.mid(m_chunkPos, m_chunkSize);
    if (!m_server.write(chunk)) {
        fail(QStringLiteral("the host went away while bytes were being sent"));
        return;
    }
    m_chunkPos += chunk.size();
    // No pause follows the last chunk. Before that, onTimeout() calls writeChunk() again after
    // each gap.
    if (m_chunkPos >= m_chunkBytes.size()) {
        m_chunkBytes.clear();
        pass();
        return;
    }
    wait(Waiting::Chunk, m_chunkGapMs);
}

bool ScriptRunner::matches(const ZORPLKMessageLine &line) const
{
    return matches(m_steps.at(m_index), line);
}

bool ScriptRunner::matches(const Step &step, const ZORPLKMessageLine &line)
{
    if (!step.anyCategory && line.category != step.category)
        return false;
    if (step.checkFlag && line.flag != step.flag)
        return false;
    if (step.checkId && line.id != step.id)
        return false;
    if (step.match == Step::PayloadMatch::Exact)
        return line.payload == step.payload;
    // The pattern is searched for, not anchored: bc accepts the payload abcd unless the pattern
    // brings its own ^ and $.
    if (step.match == Step::PayloadMatch::Regex)
        return step.pattern.match(line.payload).hasMatch();
    return true;
}

// Which of the unmatched lines each expect of an unordered group takes (-1: none),
// as many expects served as can be: a line that two of them accept goes to the one
// that has no other. Each expect needs no more candidates than the group has expects.
QVector<int> ScriptRunner::groupMatching(const Step &group) const
{
    const int members = int(group.members.size());
    QVector<QVector<int>> candidates(members);
    // Lines are scanned oldest first, so each expect keeps its earliest candidates, and the limit
    // keeps the lists short when thousands of lines wait.
    for (int line = 0; line < m_unmatched.size(); ++line)
        for (int m = 0; m < members; ++m)
            if (candidates.at(m).size() < members
                && matches(group.members.at(m), m_unmatched.at(line)))
                candidates[m].append(line);
    QVector<int> lineOf(members, -1);
    QHash<int, int> memberOf; // line -> the expect that holds it
    for (int m = 0; m < members; ++m) {
        // Holds the lines tried in this one search, so the recursion ends even when two holders
        // want each other's lines.
        QSet<int> visited;
        // An augmenting path: a free candidate, or one whose holder can move on.
        std::function<bool(int)> place = [&](int member) {
            for (const int line : candidates.at(member)) {
                if (visited.contains(line))
                    continue;
                visited.insert(line);
                const int holder = memberOf.value(line, -1);
                if (holder < 0 || place(holder)) {
                    lineOf[member] = line;
                    memberOf.insert(line, member);
                    return true;
                }
            }
            return false;
        };
        place(m);
    }
    return lineOf;
}

bool ScriptRunner::takeGroup()
{
    const Step &group = m_steps.at(m_index);
    const QVector<int> lineOf = groupMatching(group);
    // All or nothing: while one expect has no line, nothing is taken or labelled, and the matching
    // is computed afresh when the next line comes.
    if (lineOf.contains(-1))
        return false;
    int last = 0;
    for (int m = 0; m < lineOf.size(); ++m) {
        const ZORPLKMessageLine &line = m_unmatched.at(lineOf.at(m));
        if (!group.members.at(m).label.isEmpty())
            m_labelled.insert(group.members.at(m).label, line);
        last = qMax(last, lineOf.at(m));
    }
    m_lastMatched = m_unmatched.at(lineOf.constLast()); // a reply answers the last expect
    // As after an expect, the next one looks only at lines after those the group took.
    m_unmatched.erase(m_unmatched.begin(), m_unmatched.begin() + last + 1);
    return true;
}

bool ScriptRunner::takeMatch()
{
    if (m_steps.at(m_index).kind == Step::Kind::Unordered)
        return takeGroup();
    for (auto it = m_unmatched.begin(); it != m_unmatched.end(); ++it) {
        if (matches(*it)) {
            // Copied, since the erase below destroys the line. That erase also drops the older
            // lines that did not match: of X, Y, Z an expect for Y leaves only Z. A label used
            // again replaces its earlier line.
            m_lastMatched = *it;
            const QString &label = m_steps.at(m_index).label;
            if (!label.isEmpty())
                m_labelled.insert(label, *it);
            // Expectations are ordered: the next one looks only at later lines.
            m_unmatched.erase(m_unmatched.begin(), it + 1);
            return true;
        }
    }
    return false;
}

void ScriptRunner::wait(Waiting what, int ms)
{
    // One timer serves all waits, so a new wait replaces the one before. Even with 0 ms the
    // timeout comes through the event loop, not inside this call.
    m_waiting = what;
    m_timer.start(ms);
}

void ScriptRunner::pass(const QString &note)
{
    // Cleared so that a later signal or timeout cannot end the same step twice.
    m_waiting = Waiting::Nothing;
    m_timer.stop();
    m_printer.step(m_index + 1, m_steps.at(m_index), true, note);
    // Through the event loop: a long script must not deepen the stack step by step.
    QTimer::singleShot(0, this, &ScriptRunner::runNext);
}

void ScriptRunner::fail(const QString &reason)
{
    m_waiting = Waiting::Nothing;
    m_timer.stop();
    m_chunkBytes.clear();
    m_printer.step(m_index + 1, m_steps.at(m_index), false, reason);
    // runNext() moves past the failed step, so it is not tried again.
    if (m_interactive) {
        QTimer::singleShot(0, this, &ScriptRunner::runNext);
        return;
    }
    const Step &step = m_steps.at(m_index);
    // Source and reason go into one arg() call, so a %4 inside the script's own text is not taken
    // for the place of the reason.
    m_printer.done(1,
        QStringLiteral("script failed at step %1 (line %2: %3): %4")
            .arg(m_index + 1)
            .arg(step.lineNumber)
            .arg(step.source, reason));
    m_running = false;
    m_index = m_steps.size(); // nothing more runs
    emit finished(1);
}

void ScriptRunner::onLine(const ZORPLKMessageLine &line)
{
    if (m_unmatched.size() >= MaxUnmatchedLines) {
        m_unmatched.removeFirst(); // a flooding host must not grow the peer without bound
    }
    // Appended before the test because takeMatch() searches the list, and an unordered group may
    // need this line together with older ones.
    m_unmatched.append(line);
    if (m_waiting == Waiting::Line && takeMatch())
        pass();
    else if (m_waiting == Waiting::NoLine && matches(line))
        fail(QStringLiteral("the host sent a line that must not come: %1")
                 .arg(Printer::escaped(
                     ZORPLKMessageLine::compose(line.category, line.flag, line.id, line.payload))));
}

void ScriptRunner::onConnected()
{
    if (m_waiting == Waiting::Host) {
        m_waiting = Waiting::Nothing;
        m_timer.stop();
        runStep();
    }
}

void ScriptRunner::onDisconnected()
{
    // Other waits go on: an expect for a line can still be met by the next host.
    if (m_waiting == Waiting::Disconnect)
        pass();
    else if (m_waiting == Waiting::Chunk)
        fail(QStringLiteral("the host went away while bytes were being sent"));
}

void ScriptRunner::onTimeout()
{
    const Waiting what = m_waiting;
    // Reset before the handlers run: if writeChunk() loses the host during its write,
    // onDisconnected() must not fail the step as well.
    m_waiting = Waiting::Nothing;
    const Step &step = m_steps.at(m_index);
    switch (what) {
    case Waiting::Nothing:
        return;
    case Waiting::Host:
        fail(QStringLiteral("no host connected within %1 ms").arg(m_hostTimeoutMs));
        return;
    case Waiting::Line:
        if (step.kind == Step::Kind::Unordered) {
            // Matched again to name the expects left over. Earlier members are placed first, so of
            // two that accept only the same line the second is reported.
            const QVector<int> lineOf = groupMatching(step);
            QStringList missing;
            for (int m = 0; m < lineOf.size(); ++m)
                if (lineOf.at(m) < 0)
                    missing << QStringLiteral("line %1: %2")
                                   .arg(step.members.at(m).lineNumber)
                                   .arg(step.members.at(m).source);
            fail(QStringLiteral("no matching host lines within %1 ms for %2 of the group's %3 "
                                "expects (%4)")
                     .arg(step.withinMs)
                     .arg(missing.size())
                     .arg(lineOf.size())
                     .arg(missing.join(QLatin1String("; "))));
            return;
        }
        fail(QStringLiteral("no matching host line within %1 ms (%2 other host lines came since "
                            "the last match)")
                 .arg(step.withinMs)
                 .arg(m_unmatched.size()));
        return;
    // Here the timeout is the success: a forbidden line would have ended the step in onLine().
    case Waiting::NoLine:
        pass();
        return;
    case Waiting::Disconnect:
        fail(QStringLiteral("the host was still connected after %1 ms").arg(step.withinMs));
        return;
    case Waiting::Timer:
        pass();
        return;
    case Waiting::Chunk:
        writeChunk();
        return;
    case Waiting::Down: {
        QString error;
        if (m_server.listenAgain(&error))
            pass(QStringLiteral("listening again on 127.0.0.1:%1").arg(m_server.port()));
        else
            fail(QStringLiteral("cannot listen again on port %1: %2")
                     .arg(m_server.port())
                     .arg(error));
        return;
    }
    }
}

} // namespace plkpeer
