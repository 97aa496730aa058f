// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "faults/Chaos.h"

#include "faults/FaultStream.h"
#include "Printer.h"
#include "Server.h"

#include <QRegularExpression>

#include <iterator>

namespace plkpeer {

Chaos::Chaos(Server &server, Printer &printer, quint64 seed, int seconds, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_printer(printer)
    , m_seed(seed)
    , m_seconds(seconds)
    , m_random(Random::derive(seed, 0x636861u))
    , m_answerRandom(Random::derive(seed, 0x616e73u))
{
    for (QTimer *timer : { &m_tick, &m_comeBack, &m_duration, &m_quitTimer })
        timer->setSingleShot(true);
    connect(&m_tick, &QTimer::timeout, this, &Chaos::tick);
    connect(&m_comeBack, &QTimer::timeout, this, [this] {
        hostFailure(QStringLiteral("the host did not come back within %1 ms of the link's end")
                        .arg(ComeBackMs));
        end();
    });
    connect(&m_duration, &QTimer::timeout, this, &Chaos::beginQuit);
    connect(&m_quitTimer, &QTimer::timeout, this, [this] {
        hostFailure(QStringLiteral("the host did not end within %1 ms of quit").arg(QuitMs));
        end();
    });
    connect(&server, &Server::hostConnected, this, &Chaos::onConnected);
    connect(&server, &Server::hostDisconnected, this, &Chaos::onDisconnected);
    connect(&server, &Server::lineReceived, this, &Chaos::onLine);
    connect(&server, &Server::badHostBytes, this,
        [this](const QString &what) { hostFailure(QStringLiteral("the host sent %1").arg(what)); });
}

void Chaos::start()
{
    m_clock.start();
    drawFaults();
    m_server.faults()->setObserver(
        [this](Fault::Kind kind, const QString &line) { onFault(kind, line); });
    m_comeBack.start(ComeBackMs); // the first host, too
    m_duration.start(m_seconds * 1000);
}

// A set of faults for the next connection: each kind of the list with an even chance,
// with values and a probability drawn too; the link ends after a drawn count.
void Chaos::drawFaults()
{
    QStringList drawn;
    const auto maybe = [&](const QString &text, double pLow, double pHigh) {
        if (!m_random.chance(0.5))
            return;
        const double p = pLow + (pHigh - pLow) * double(m_random.between(0, 1000)) / 1000.0;
        drawn << text
                + QStringLiteral("%1p=%2")
                      .arg(text.contains(QLatin1Char(':')) ? QLatin1Char(',') : QLatin1Char(':'))
                      .arg(p, 0, 'f', 3);
    };
    maybe(QStringLiteral("latency:ms=%1,jitter=%2")
              .arg(m_random.between(0, 20))
              .arg(m_random.between(0, 10)),
        0.1, 0.5);
    maybe(QStringLiteral("slice:bytes=1-%1,gap=1").arg(m_random.between(1, 32)), 0.02, 0.1);
    maybe(QStringLiteral("split-at:gap=%1").arg(m_random.between(1, 20)), 0.02, 0.2);
    maybe(QStringLiteral("stall:ms=%1").arg(m_random.between(50, 400)), 0.005, 0.02);
    maybe(QStringLiteral("corrupt"), 0.002, 0.02);
    maybe(QStringLiteral("garbage:bytes=%1").arg(m_random.between(1, 64)), 0.01, 0.05);
    maybe(QStringLiteral("duplicate"), 0.01, 0.05);
    maybe(QStringLiteral("drop-line"), 0.01, 0.05);
    maybe(QStringLiteral("late:ms=%1").arg(m_random.between(1200, 2500)), 0.02, 0.1);
    if (m_random.chance(0.2))
        drawn << QStringLiteral("bandwidth:kbps=%1").arg(m_random.between(100, 2000));
    switch (m_random.between(0, 3)) {
    case 0:
        drawn << QStringLiteral("close:after=%1lines").arg(m_random.between(50, 600));
        break;
    case 1:
        drawn << QStringLiteral("reset:after=%1bytes").arg(m_random.between(2000, 40000));
        break;
    case 2:
        drawn << QStringLiteral("close:after=%1bytes").arg(m_random.between(2000, 40000));
        break;
    default:
        // A long connection, which still ends, so that a long soak reconnects too.
        drawn << QStringLiteral("reset:after=%1lines").arg(m_random.between(300, 1500));
        break;
    }
    QVector<Fault> faults;
    for (const QString &text : qAsConst(drawn)) {
        QString error;
        if (const auto fault = Fault::parse(text, &error))
            faults << *fault;
        else
            qFatal("%s", qPrintable(error)); // the list above is wrong
    }
    m_server.setFaults(faults, Random::derive(m_seed, 0x666175u));
    m_printer.note(
        QStringLiteral("faults for connection %1: %2")
            .arg(m_connection + 1)
            .arg(drawn.isEmpty() ? QStringLiteral("none") : drawn.join(QLatin1Char(' '))));
}

void Chaos::onConnected()
{
    ++m_connection;
    m_connected = true;
    m_comeBack.stop();
    m_lengthSpoiled = m_bodySpoiled = false;
    if (m_quitting) {
        beginQuit();
        return;
    }
    tick();
}

void Chaos::onDisconnected()
{
    m_connected = false;
    m_tick.stop();
    checkUnanswered(m_connection, m_clock.elapsed());
    if (m_ended)
        return;
    if (m_quitting && !m_report.isEmpty()) {
        end();
        return;
    }
    if (!m_quitting)
        drawFaults();
    m_comeBack.start(ComeBackMs);
}

void Chaos::onFault(Fault::Kind kind, const QString &line)
{
    using Kind = Fault::Kind;
    if (kind == Kind::Corrupt) {
        // A changed length may hold every later packet of the connection; a changed
        // body may turn a ping into another one.
        m_lengthSpoiled = m_bodySpoiled = true;
    }
    if (kind != Kind::Corrupt && kind != Kind::DropLine)
        return;
    const auto parsed = ZORPLKMessageLine::parse(line);
    if (!parsed)
        return;
    if (parsed->category == Ping && m_pings.contains(parsed->id))
        m_pings[parsed->id].spoiled = true;
    else if (parsed->category == Note)
        ++m_notesSpoiled;
}

void Chaos::sendLine(int category, bool flag, quint64 id, const QString &payload)
{
    ++m_linesToHost;
    m_server.sendLine(ZORPLKMessageLine::compose(category, flag, id, payload));
}

QString Chaos::text()
{
    static const char *const Texts[] = { "plain", "\xe2\x82\xac uro", "\xe4\xb8\xad\xe6\x96\x87",
        "emoji \xf0\x9f\x98\x80", "%1 %2", "tab\tand;semi", "{\"json\":[1,2]}", "" };
    return QString::fromUtf8(Texts[m_random.between(0, int(std::size(Texts)) - 1)])
        + QString(int(m_random.between(0, 40)), QLatin1Char('x'));
}

void Chaos::tick()
{
    if (!m_connected || m_quitting || m_ended)
        return;
    const qint64 now = m_clock.elapsed();
    const int roll = int(m_random.between(0, 99));
    if (roll < 55) {
        const quint64 id = ++m_nextPingId;
        SentPing &ping = m_pings[id];
        ping.payload = QStringLiteral("ping %1 %2").arg(id).arg(text());
        ping.sentAt = now;
        ping.connection = m_connection;
        ping.unverifiable = m_lengthSpoiled;
        sendLine(Ping, true, id, ping.payload);
        if (m_server.faults()->linkEnded() && m_pings.contains(id))
            m_pings[id].spoiled = true; // the link ends before it
    } else if (roll < 85) {
        ++m_notesSent;
        const int spoiledBefore = m_notesSpoiled;
        sendLine(Note, false, 0, QStringLiteral("note %1 %2").arg(m_notesSent).arg(text()));
        if (m_notesSpoiled == spoiledBefore && !m_lengthSpoiled && !m_server.faults()->linkEnded())
            m_noteTimes << qMakePair(now, m_connection);
    }
    // A ping is answered in far less than this; older ones are checked and forgotten.
    for (auto it = m_pings.begin(); it != m_pings.end();) {
        if (it->connection == m_connection && now - it->sentAt < 10000) {
            ++it;
            continue;
        }
        if (it->connection == m_connection && !it->answered && !it->spoiled && !it->unverifiable)
            hostFailure(QStringLiteral("ping %1 reached the host intact and was not answered "
                                       "within 10 s")
                            .arg(it.key()));
        it = m_pings.erase(it);
    }
    m_tick.start(int(m_random.between(5, 30)));
}

void Chaos::onLine(const ZORPLKMessageLine &line)
{
    ++m_linesFromHost;
    if (!line.flag) {
        // The host's own messages take ids of one counter, which never goes back.
        if (line.id <= m_lastHostId)
            hostFailure(QStringLiteral("the host's id %1 came after its id %2")
                            .arg(line.id)
                            .arg(m_lastHostId));
        m_lastHostId = qMax(m_lastHostId, line.id);
    }
    if (line.category == Ask && !line.flag) {
        const quint64 connection = m_connection;
        const QString answer = QStringLiteral("re:") + line.payload;
        const quint64 id = line.id;
        // Drawn apart from PLK's own lines, which the host's timing must not shift.
        QTimer::singleShot(
            int(m_answerRandom.between(0, 40)), this, [this, connection, answer, id] {
                if (m_connected && connection == m_connection && !m_quitting)
                    sendLine(Ask, false, id, answer);
            });
    } else if (line.category == Ping && line.flag) {
        const auto it = m_pings.find(line.id);
        if (it == m_pings.end()) {
            if (line.id > m_nextPingId && !m_bodySpoiled)
                hostFailure(
                    QStringLiteral("the host answered ping %1, which PLK never sent").arg(line.id));
            return;
        }
        if (line.payload != QStringLiteral("echo:") + it->payload && !it->spoiled && !m_bodySpoiled)
            hostFailure(QStringLiteral("the host answered ping %1 with \"%2\"")
                            .arg(line.id)
                            .arg(Printer::escaped(line.payload)));
        it->answered = true;
    } else if (line.category == Report && !line.flag) {
        if (line.payload.startsWith(QLatin1String("soak ")))
            m_report = line.payload;
        // A corrupted byte may have changed an answer, or the id it goes to.
        if (line.payload.startsWith(QLatin1String("wrong: ")) && !m_bodySpoiled)
            hostFailure(QStringLiteral("an answer reached another request, with no fault to "
                                       "change it: %1")
                            .arg(Printer::escaped(line.payload)));
    } else if (!m_bodySpoiled) {
        // A corrupted flag turns a ping into a notification, which the host answers as
        // a message of its own.
        hostFailure(QStringLiteral("the host sent a line the soak host never sends: %1")
                        .arg(Printer::escaped(ZORPLKMessageLine::compose(
                            line.category, line.flag, line.id, line.payload))));
    }
}

void Chaos::checkUnanswered(quint64 connection, qint64 endedAt)
{
    for (auto it = m_pings.begin(); it != m_pings.end();) {
        if (it->connection != connection) {
            ++it;
            continue;
        }
        if (!it->answered && !it->spoiled && !it->unverifiable && it->sentAt <= endedAt - GraceMs)
            hostFailure(QStringLiteral("ping %1 reached the host intact %2 ms before the link "
                                       "ended and was not answered")
                            .arg(it.key())
                            .arg(endedAt - it->sentAt));
        it = m_pings.erase(it);
    }
    for (auto it = m_noteTimes.begin(); it != m_noteTimes.end();) {
        if (it->second == connection) {
            if (it->first <= endedAt - GraceMs || m_quitting)
                ++m_notesVerifiable;
            it = m_noteTimes.erase(it);
        } else {
            ++it;
        }
    }
}

void Chaos::beginQuit()
{
    if (!m_quitting) {
        m_quitting = true;
        m_tick.stop();
        m_server.setFaults({}, 0); // none on a connection after this one
        m_printer.note(QStringLiteral("soak time is up: telling the host to quit"));
    }
    if (!m_connected || m_server.faults()->linkEnded()) {
        m_comeBack.start(ComeBackMs); // quit goes to the next connection
        return;
    }
    if (m_lengthSpoiled) {
        // A corrupted length may hold every later packet of this connection, as the
        // host rightly keeps an unfinished packet until its rest comes: a quit sent
        // here might never be read. It goes to the next connection.
        m_printer.note(QStringLiteral("a fault spoiled this connection's framing: closing it, "
                                      "so that quit goes to the next one"));
        m_server.closeHost(); // onDisconnected() waits for the host to come back
        return;
    }
    m_server.faults()->calm();
    // Notes before quit arrive before it, in order.
    for (auto &note : m_noteTimes)
        if (note.second == m_connection)
            note.first = 0;
    sendLine(Quit, false, 0, QStringLiteral("quit"));
    m_quitTimer.start(QuitMs);
}

void Chaos::hostFailure(const QString &what)
{
    ++m_failureCount;
    m_printer.note(QStringLiteral("HOST FAILURE: ") + what);
}

void Chaos::end()
{
    if (m_ended)
        return;
    m_ended = true;
    for (QTimer *timer : { &m_tick, &m_comeBack, &m_duration, &m_quitTimer })
        timer->stop();
    if (m_report.isEmpty()) {
        hostFailure(QStringLiteral("the host ended without its report"));
    } else {
        const auto count = [&](const char *name) {
            const auto match =
                QRegularExpression(QStringLiteral("\\b%1=(\\d+)\\b").arg(QLatin1String(name)))
                    .match(m_report);
            return match.hasMatch() ? match.captured(1).toLongLong() : -1;
        };
        const qint64 notes = count("notes");
        if (notes < m_notesVerifiable)
            hostFailure(QStringLiteral("the host handled %1 notifications, but %2 reached it "
                                       "intact")
                            .arg(notes)
                            .arg(m_notesVerifiable));
    }
    QStringList faults;
    const QMap<QString, int> counts = m_server.faults()->counts();
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        faults << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    const int status = m_failureCount == 0 ? 0 : 1;
    m_printer.done(status,
        QStringLiteral("chaos %1 after %2 s (seed %3): %4 connections; lines: %5 to the host, %6 "
                       "from it; faults: %7; host report: %8; host failures: %9")
            .arg(status == 0 ? QStringLiteral("passed") : QStringLiteral("FAILED"))
            .arg(m_clock.elapsed() / 1000.0, 0, 'f', 1)
            .arg(m_seed)
            .arg(m_connection)
            .arg(m_linesToHost)
            .arg(m_linesFromHost)
            .arg(faults.isEmpty() ? QStringLiteral("none") : faults.join(QLatin1String(", ")))
            .arg(m_report.isEmpty() ? QStringLiteral("none") : m_report)
            .arg(m_failureCount));
    emit finished(status);
}

} // namespace plkpeer
