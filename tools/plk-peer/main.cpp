// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// plk-peer: plays PLK's side of the link so that host code can be tried without
// the companion application. See README.md for the options and the script language.

#include "CatalogueNames.h"
#include "faults/Chaos.h"
#include "faults/Fault.h"
#include "Printer.h"
#include "proxy/Proxy.h"
#include "proxy/Recorder.h"
#include "script/ScriptParser.h"
#include "script/ScriptRunner.h"
#include "Server.h"
#include "zor4socket_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#ifdef _WIN32
#include <io.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace {

// Turns the command line into one of three ways to run: forwarding between hosts and PLK, a timed
// soak under faults, or playing PLK from a script or from standard input. main() checks the option
// values first, then hands over to runProxy() or runChaos(), or builds the server and script
// runner itself. Each way prints the port line only once listening has succeeded, then stays in
// Qt's event loop, where signals and timers do the work. The callbacks that end a scripted,
// interactive or soak run write its result into a local status, which is returned after the loop
// stops. Bad input is reported on stderr and ends the program with status 2.
enum Status { Passed = 0, Failed = 1, BadInput = 2, CannotListen = 3 };

// On Windows, Qt's default handler writes to the debugger when there is no console.
void logToStderr(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

// Returns the exit status as well as printing, so that a caller can report and leave in one
// statement. The message goes to stderr, which keeps stdout for the events that another program
// may be reading.
int usageError(const QString &message)
{
    std::fprintf(stderr, "plk-peer: %s\n(see plk-peer --help)\n", qPrintable(message));
    return BadInput;
}

// The value of a number option, from LOW to HIGH; or nothing, and an error that says
// what the option WANTS (a text with %1 and %2 for the bounds) and what it was given.
// Signed types are read as signed numbers and unsigned ones as unsigned, so that
// "-0" is a port or a delay but no seed.
template <typename Number>
std::optional<Number> numberOption(const QCommandLineParser &parser,
    const QCommandLineOption &option, Number low, Number high, const char *wants, QString *error)
{
    // For an option that was not given, this is the default text declared with it, so defaults
    // pass through the same parsing and bounds as typed values.
    const QString text = parser.value(option);
    bool ok = false;
    // The branch has to be chosen at compile time: the two conversions return different types, and
    // a lambda with a deduced return type cannot hold both. The result is 64 bits wide whatever
    // Number is.
    const auto value = [&] {
        if constexpr (std::is_signed_v<Number>)
            return text.toLongLong(&ok, 10);
        else
            return text.toULongLong(&ok, 10);
    }();
    // The bounds are compared before narrowing to Number, so a large value cannot wrap into range.
    // With --port 70000, the text parses as 70000, exceeds 65535 and gives: --port wants a number
    // from 0 to 65535, not "70000". Text that is no number, or that overflows 64 bits, leaves ok
    // false and ends in the same message.
    if (ok && value >= low && value <= high)
        return Number(value);
    *error =
        QStringLiteral("--%1 wants %2, not \"%3\"")
            .arg(option.names().constFirst(), QString::fromLatin1(wants).arg(low).arg(high), text);
    return std::nullopt;
}

// As the upper bound of a quint64 option this excludes nothing by itself; a larger number is
// refused because toULongLong() fails on it.
constexpr quint64 MaxSeed = std::numeric_limits<quint64>::max();

// Reads standard input on a thread of its own and hands each chunk to the handler on
// the context's thread; an empty chunk is the end of input. (A socket notifier cannot
// watch standard input on Windows.) The thread may still be blocked in a read when
// the program ends, so it is detached, and the destructor stops its deliveries first.
class ConsoleReader
{
public:
    using Handler = std::function<void(const QByteArray &)>;

    // The thread gets its own copy of the handler and its own share of the state, and no pointer
    // to this object. It can therefore go on after the reader is destroyed.
    ConsoleReader(QObject *context, Handler handler)
        : m_state(std::make_shared<State>())
    {
        // Set before the thread exists, so this write needs no lock; later uses of the field take
        // the mutex.
        m_state->context = context;
        std::thread([state = m_state, handler] {
            char buffer[4096];
            for (;;) {
                // The read happens outside the lock. If the mutex were held here, the destructor
                // would wait until someone typed a line or closed the input.
                const long long n = readSome(buffer, sizeof buffer);
                // End of input and a read error both become the empty chunk, which a successful
                // read never produces.
                const QByteArray chunk = n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
                {
                    // The lock covers both the test and the posting. Otherwise the destructor
                    // could clear the context between them, and the call would be posted to an
                    // object that may be gone.
                    const std::lock_guard<std::mutex> lock(state->mutex);
                    if (!state->context)
                        return;
                    // Queued, because this runs on the reading thread while the handler must run
                    // in the context's event loop. The chunk is captured by value, as the buffer
                    // is reused by the next read.
                    QMetaObject::invokeMethod(
                        state->context, [handler, chunk] { handler(chunk); }, Qt::QueuedConnection);
                }
                // Tested after posting, so that the handler is told of the end of input before the
                // thread leaves.
                if (n <= 0)
                    return;
            }
        }).detach();
    }

    // Waits at most for a delivery being posted, not for the read. The context must still be alive
    // when this runs, so the reader has to be destroyed before it. Calls already posted are not
    // withdrawn.
    ~ConsoleReader()
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->context = nullptr;
    }

private:
    // Owned jointly by the reader and its thread, so the mutex outlives whichever of them goes
    // first. A null context means that no more chunks may be delivered.
    struct State
    {
        std::mutex mutex;
        QObject *context = nullptr;
    };

    // Gives the number of bytes read, 0 at the end of input, or a negative number on an error. It
    // blocks until one of these is known.
    static long long readSome(char *buffer, unsigned size)
    {
#ifdef _WIN32
        return _read(0, buffer, size);
#else
        // A signal can interrupt the read with EINTR before any data arrives. Without the retry,
        // that would be taken for the end of input and the console would go silent.
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, size);
            if (n >= 0 || errno != EINTR)
                return n;
        }
#endif
    }

    std::shared_ptr<State> m_state;
};

// Lines typed on standard input: a line holding the separator goes out as it is,
// anything else is one scenario step. Reading stops quietly at end of input.
std::unique_ptr<ConsoleReader> readConsole(
    plkpeer::ScriptRunner &runner, plkpeer::Printer &printer, QObject *context)
{
    // Shared pointers, because the handler is copied into the thread and into each posted call.
    // All copies must see the same unfinished line and the same count.
    auto pending = std::make_shared<QByteArray>();
    auto lineNumber = std::make_shared<int>(0);
    return std::make_unique<ConsoleReader>(
        context, [=, &runner, &printer](const QByteArray &chunk) {
            // A chunk may stop anywhere, even inside a UTF-8 character, so bytes are gathered here
            // and decoded only once their newline is there. After the chunks "ab" and "c\nd", the
            // line "abc" is taken and "d" waits for more.
            pending->append(chunk);
            int end;
            while ((end = pending->indexOf('\n')) >= 0) {
                const QString text = QString::fromUtf8(pending->left(end));
                pending->remove(0, end + 1);
                // Counted before the line is judged, so lines that are refused or give no step
                // count too, and the number in a message matches what was typed.
                ++*lineNumber;
                QString error;
                std::optional<plkpeer::Step> step;
                // A raw line bypasses the step parser and becomes a SendLine step directly. Its
                // source keeps the text as typed, while the payload loses one trailing carriage
                // return, which input with CRLF line ends would leave there.
                if (text.contains(ZORPLKMessageLine::separator())) {
                    step = plkpeer::Step();
                    step->kind = plkpeer::Step::Kind::SendLine;
                    step->lineNumber = *lineNumber;
                    step->source = text;
                    step->payload = text.endsWith(QLatin1Char('\r')) ? text.chopped(1) : text;
                } else {
                    step = plkpeer::ScriptParser::parseLine(text, *lineNumber, &error);
                }
                // A bad line is reported and skipped, and the session goes on. The error text is
                // filled in by the last arg() call, so a percent sign inside it is not taken for a
                // placeholder.
                if (!error.isEmpty()) {
                    printer.note(QStringLiteral("stdin:%1: %2").arg(*lineNumber).arg(error));
                    continue;
                }
                // The parser may return neither a step nor an error; such a line adds nothing to
                // the runner.
                if (step)
                    runner.appendStep(*step);
            }
        });
}

// The faults of the command line, checked whole before anything is listened on.
struct Faults
{
    QVector<plkpeer::Fault> list;
    quint64 seed = 0;
};

// Stops at the first fault or seed that is refused and returns nothing, so the caller never works
// with a partial list. The reason is left in error for usageError().
std::optional<Faults> parseFaults(const QCommandLineParser &parser,
    const QCommandLineOption &faultOption, const QCommandLineOption &seedOption, bool proxy,
    QString *error)
{
    Faults faults;
    for (const QString &text : parser.values(faultOption)) {
        const auto fault = plkpeer::Fault::parse(text, error);
        if (!fault)
            return std::nullopt;
        if (!proxy && fault->up) {
            *error = QStringLiteral("bad --fault \"%1\": without --proxy, faults apply to what "
                                    "plk-peer sends to the host (dir=down)")
                         .arg(text);
            return std::nullopt;
        }
        faults.list << *fault;
    }
    if (parser.isSet(seedOption)) {
        const auto seed =
            numberOption<quint64>(parser, seedOption, 0, MaxSeed, "a number from %1 to %2", error);
        if (!seed)
            return std::nullopt;
        faults.seed = *seed;
    } else {
        // generate() yields 32 bits, so a drawn seed is at most 4294967295, although --seed
        // accepts 64 bits. It is drawn even when the list is empty; the callers print it only when
        // there are faults, so that a run can be repeated.
        faults.seed = QRandomGenerator::system()->generate(); // short enough to type again
    }
    return faults;
}

// Between a host and the real PLK: a tap that shows, and may record, both directions.
int runProxy(QCoreApplication &app, const QCommandLineParser &parser, quint16 port, quint16 plkPort,
    const Faults &faults)
{
    plkpeer::Printer printer;
    printer.setJson(parser.isSet(QStringLiteral("json")));
    printer.setHexdump(parser.isSet(QStringLiteral("hexdump")));
    plkpeer::Proxy proxy(printer, plkPort);
    QString error;
    // Listening comes before the recorder and the faults are set, but hosts are only served once
    // app.exec() runs, so both are in place for the first session.
    if (!proxy.listen(port, &error)) {
        std::fprintf(stderr, "plk-peer: cannot listen on 127.0.0.1:%u: %s\n", unsigned(port),
            qPrintable(error));
        return CannotListen;
    }
    plkpeer::Recorder recorder;
    if (parser.isSet(QStringLiteral("record"))) {
        const QString path = parser.value(QStringLiteral("record"));
        recorder.setTiming(parser.isSet(QStringLiteral("record-timing")));
        recorder.setDescription(
            QStringLiteral("between hosts and PLK on 127.0.0.1:%1").arg(plkPort));
        // A file that cannot be written ends with status 2, before the port line is printed.
        // Whoever waits for that line thus knows that recording has been set up.
        if (!recorder.open(path, &error))
            return usageError(QStringLiteral("cannot write %1: %2").arg(path, error));
        proxy.setRecorder(&recorder);
    }
    proxy.setFaults(faults.list, faults.seed);
    // Asks the proxy for its port instead of using the argument, which may be 0 for "pick a free
    // one". This comes before the seed because the help text promises it as the first line
    // printed.
    printer.listening(proxy.port());
    if (!faults.list.isEmpty())
        printer.seed(faults.seed);
    // The quit is posted through a zero timer, so the proxy finishes the work around its signal
    // before the loop stops. Without --once nothing here ends the loop, and the proxy goes on to
    // serve further hosts.
    if (parser.isSet(QStringLiteral("once")))
        QObject::connect(&proxy, &plkpeer::Proxy::sessionEnded, &app,
            [&app] { QTimer::singleShot(0, &app, &QCoreApplication::quit); });
    app.exec();
    return Passed;
}

// The soak: a PLK that converses with a soak host under faults drawn from the seed.
int runChaos(QCoreApplication &app, const QCommandLineParser &parser, quint16 port, quint64 seed,
    int seconds)
{
    plkpeer::Printer printer;
    printer.setJson(parser.isSet(QStringLiteral("json")));
    printer.setHexdump(parser.isSet(QStringLiteral("hexdump")));
    plkpeer::Server server(printer);
    plkpeer::Chaos chaos(server, printer, seed, seconds);
    QString error;
    if (!server.listen(port, &error)) {
        std::fprintf(stderr, "plk-peer: cannot listen on 127.0.0.1:%u: %s\n", unsigned(port),
            qPrintable(error));
        return CannotListen;
    }
    printer.listening(server.port());
    printer.seed(seed);
    int status = Passed;
    // The result becomes the exit status as it is. Capturing locals by reference works because
    // app.exec() runs inside this function, so they live as long as the loop can call back. The 50
    // ms let the close reach the host before the process ends.
    QObject::connect(&chaos, &plkpeer::Chaos::finished, &app, [&](int result) {
        status = result;
        server.closeHost();
        QTimer::singleShot(50, &app, &QCoreApplication::quit);
    });
    // Started after finished() is connected, so that even an immediate end would be noticed.
    chaos.start();
    app.exec();
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef SIGPIPE
    // A reader that stops after the port line (head -1) must not end the peer.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Must exist before the arguments are read and before any timer, socket or queued call is
    // used. Being declared first, it is also destroyed after the objects below that rely on it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("plk-peer"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZOR4SOCKET_VERSION_STR));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays the companion application's side of the link on 127.0.0.1, for one host\n"
        "at a time. The first line printed is \"listening on 127.0.0.1:PORT\".\n"
        "Its guide, to the output and the scenario language, is installed as\n"
        "<prefix>/" ZOR4_PLK_PEER_GUIDE ".\n"
        "\n"
        "Exit status: 0 passed (or --once and the host left), 1 a scenario step failed\n"
        "or no host came, 2 bad arguments or a bad script, 3 the port cannot be listened on."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("Port to listen on; 0 picks a free one."), QStringLiteral("N"),
        QStringLiteral("0"));
    const QCommandLineOption onceOption(
        QStringLiteral("once"), QStringLiteral("Exit when the first host disconnects."));
    const QCommandLineOption jsonOption(
        QStringLiteral("json"), QStringLiteral("One JSON object per event."));
    const QCommandLineOption hexOption(
        QStringLiteral("hexdump"), QStringLiteral("Show the raw bytes of each packet."));
    const QCommandLineOption answerOption(QStringLiteral("answer"),
        QStringLiteral("Answer every host request of CATEGORY (flag 0) with PAYLOAD under "
                       "its id. Repeatable."),
        QStringLiteral("CATEGORY=PAYLOAD"));
    const QCommandLineOption delayOption(QStringLiteral("delay"),
        QStringLiteral("Give --answer answers after MS ms."), QStringLiteral("MS"),
        QStringLiteral("0"));
    const QCommandLineOption scriptOption(QStringLiteral("script"),
        QStringLiteral("Run the scenario in FILE; the exit "
                       "status tells whether it passed."),
        QStringLiteral("FILE"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"),
        QStringLiteral("With --script: how long to wait for a host to connect (default 30000)."),
        QStringLiteral("MS"), QStringLiteral("30000"));
    const QCommandLineOption catalogueOption(QStringLiteral("catalogue"),
        QStringLiteral("Print the outbound categories with their class names and exit."));
    const QCommandLineOption proxyOption(QStringLiteral("proxy"),
        QStringLiteral("Stand between each host and PLK on 127.0.0.1:PLK_PORT: forward both "
                       "directions unchanged and show them."),
        QStringLiteral("PLK_PORT"));
    const QCommandLineOption recordOption(QStringLiteral("record"),
        QStringLiteral("With --proxy: write PLK's side of what passes as a scenario to FILE."),
        QStringLiteral("FILE"));
    const QCommandLineOption recordTimingOption(QStringLiteral("record-timing"),
        QStringLiteral("With --record: keep PLK's pauses before its lines as wait steps."));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
        QStringLiteral("Turn the library's logging categories (zor4.*) on, and write Qt's "
                       "messages to stderr on every platform."));
    const QCommandLineOption faultOption(QStringLiteral("fault"),
        QStringLiteral("Apply a fault, NAME[:key=value,...], to what is forwarded (--proxy) or "
                       "sent. Repeatable. The guide lists the faults."),
        QStringLiteral("FAULT"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
        QStringLiteral("Seed of the faults' random draws (default: a new one, printed)."),
        QStringLiteral("N"));
    const QCommandLineOption chaosOption(QStringLiteral("chaos"),
        QStringLiteral("Play a conversing PLK under random faults drawn from SEED, checking "
                       "the host, for --duration seconds."),
        QStringLiteral("SEED"));
    const QCommandLineOption durationOption(QStringLiteral("duration"),
        QStringLiteral("With --chaos: how long, in seconds (default 30)."), QStringLiteral("S"),
        QStringLiteral("30"));
    parser.addOptions({ portOption, onceOption, jsonOption, hexOption, answerOption, delayOption,
        scriptOption, timeoutOption, catalogueOption, proxyOption, recordOption, recordTimingOption,
        verboseOption, faultOption, seedOption, chaosOption, durationOption });
    // parse() only reports, whereas process() would print the error and exit by itself with status
    // 1, which here means a failed scenario. The price is that --help and --version have to be
    // handled by hand below.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return Passed;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("plk-peer %s\n", ZOR4SOCKET_VERSION_STR);
        return Passed;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    // Done before any server or proxy is created, so that messages from their set-up are shown as
    // well.
    if (parser.isSet(verboseOption)) {
        qInstallMessageHandler(logToStderr);
        QLoggingCategory::setFilterRules(QStringLiteral("zor4.*=true"));
    }

    if (parser.isSet(catalogueOption)) {
        for (const auto &entry : plkpeer::CatalogueNames::entries())
            std::printf("%d %s\n", entry.category, entry.className);
        return Passed;
    }

    QString error;
    // Number is deduced as int from the bounds, so a negative port is read as a number and refused
    // by the range. The later conversion to quint16 cannot lose anything.
    const auto port = numberOption(parser, portOption, 0, 65535, "a number from %1 to %2", &error);
    if (!port)
        return usageError(error);
    const auto delay =
        numberOption(parser, delayOption, 0, 3600000, "milliseconds from %1 to %2", &error);
    if (!delay)
        return usageError(error);
    // isSet() is true only for an option that was typed, so the default of 0 does not trigger
    // this, while an explicit --delay 0 without --answer does.
    if (parser.isSet(delayOption) && !parser.isSet(answerOption))
        return usageError(
            QStringLiteral("--delay only delays --answer answers; give --answer too"));
    const auto timeout =
        numberOption(parser, timeoutOption, 0, 3600000, "milliseconds from %1 to %2", &error);
    if (!timeout)
        return usageError(error);

    // Handled before the other modes, so the checks further down may assume that --chaos is
    // absent. The options in this list would be ignored by the soak, so they are refused.
    if (parser.isSet(chaosOption)) {
        for (const QCommandLineOption &option :
            { scriptOption, answerOption, delayOption, proxyOption, faultOption, seedOption }) {
            if (parser.isSet(option))
                return usageError(QStringLiteral("--%1 does not go with --chaos, which plays PLK "
                                                 "and draws its faults from its own seed")
                                      .arg(option.names().constFirst()));
        }
        const auto seed = numberOption<quint64>(
            parser, chaosOption, 0, MaxSeed, "a seed, a number from %1 to %2", &error);
        if (!seed)
            return usageError(error);
        const auto duration =
            numberOption(parser, durationOption, 1, 86400, "seconds from %1 to %2", &error);
        if (!duration)
            return usageError(error);
        return runChaos(app, parser, quint16(*port), *seed, *duration);
    }
    if (parser.isSet(durationOption))
        return usageError(QStringLiteral("--duration is how long --chaos runs; give --chaos too"));
    if (parser.isSet(seedOption) && !parser.isSet(faultOption))
        return usageError(QStringLiteral("--seed seeds the faults; give --fault too"));
    // The last flag tells whether faults on the host's own bytes are allowed: only a proxy
    // forwards those.
    const auto faults =
        parseFaults(parser, faultOption, seedOption, parser.isSet(proxyOption), &error);
    if (!faults)
        return usageError(error);

    if (parser.isSet(recordOption) && !parser.isSet(proxyOption))
        return usageError(QStringLiteral("--record records what passes through --proxy; give "
                                         "--proxy too"));
    if (parser.isSet(recordTimingOption) && !parser.isSet(recordOption))
        return usageError(QStringLiteral("--record-timing needs --record"));
    if (parser.isSet(proxyOption)) {
        for (const QCommandLineOption &option : { scriptOption, answerOption, delayOption }) {
            if (parser.isSet(option))
                return usageError(QStringLiteral("--%1 plays PLK itself; it does not go with "
                                                 "--proxy")
                                      .arg(option.names().constFirst()));
        }
        // Starts at 1, unlike --port: this is a port to connect to, and 0 has a meaning only when
        // listening.
        const auto plkPort =
            numberOption(parser, proxyOption, 1, 65535, "PLK's port, %1 to %2", &error);
        if (!plkPort)
            return usageError(error);
        return runProxy(app, parser, quint16(*port), quint16(*plkPort), *faults);
    }

    QVector<plkpeer::ScriptParser::Answer> answers;
    for (const QString &option : parser.values(answerOption)) {
        const auto answer = plkpeer::ScriptParser::parseAnswer(option, &error);
        if (!answer)
            return usageError(error);
        answers.append(*answer);
    }

    // The script is read and parsed whole before the port is opened. A mistake on its last line
    // therefore ends with status 2 and its line number, and no host ever meets half a scenario.
    const bool scripted = parser.isSet(scriptOption);
    plkpeer::ScriptParser::Result script;
    if (scripted) {
        const QString path = parser.value(scriptOption);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return usageError(
                QStringLiteral("cannot read the script %1: %2").arg(path, file.errorString()));
        script = plkpeer::ScriptParser::parse(QString::fromUtf8(file.readAll()));
        if (!script.ok()) {
            std::fprintf(stderr, "%s:%d: %s\n", qPrintable(path), script.errorLine,
                qPrintable(script.error));
            return BadInput;
        }
    }

    plkpeer::Printer printer;
    printer.setJson(parser.isSet(jsonOption));
    printer.setHexdump(parser.isSet(hexOption));
    plkpeer::Server server(printer);
    // Answers, delay and faults are all given to the server before it listens, so the first host
    // already meets them.
    for (const auto &answer : answers)
        server.addAnswer(answer.category, answer.payload);
    server.setAnswerDelay(*delay);
    if (!faults->list.isEmpty())
        server.setFaults(faults->list, faults->seed);
    if (!server.listen(quint16(*port), &error)) {
        std::fprintf(
            stderr, "plk-peer: cannot listen on 127.0.0.1:%d: %s\n", *port, qPrintable(error));
        return CannotListen;
    }
    printer.listening(server.port());
    if (!faults->list.isEmpty())
        printer.seed(faults->seed);

    // Declared after the server and the printer it works with, so it is destroyed before them.
    plkpeer::ScriptRunner runner(server, printer);
    runner.setHostTimeout(*timeout);
    int status = Passed;
    // The common end of a run: used for the runner's result, for a host that never came and for
    // --once. It only arranges the exit; the loop keeps turning until the timer fires, and main()
    // then returns the status stored here.
    const auto finish = [&](int result) {
        status = result;
        server.closeHost();
        // One turn of the loop lets the goodbye leave before the process ends.
        QTimer::singleShot(50, &app, &QCoreApplication::quit);
    };
    QObject::connect(&runner, &plkpeer::ScriptRunner::finished, &app, finish);

    QTimer hostTimer;
    std::unique_ptr<ConsoleReader> console;
    if (scripted) {
        runner.setSteps(script.steps);
        // The scenario starts with the first host; its waits count from there.
        QObject::connect(&server, &plkpeer::Server::hostConnected, &runner, [&runner, &hostTimer] {
            // Stopped first, so that the wait for a host cannot fail a scenario that has already
            // begun.
            hostTimer.stop();
            runner.start();
        });
        hostTimer.setSingleShot(true);
        // The runner has not started in this case and reports nothing, so the failure is printed
        // here before the exit is arranged.
        QObject::connect(&hostTimer, &QTimer::timeout, &app, [&] {
            printer.done(Failed,
                QStringLiteral("script failed: no host connected within %1 ms").arg(*timeout));
            finish(Failed);
        });
        // A timeout of 0 does not mean waiting for ever: the timer then fires as soon as the loop
        // gets to it.
        hostTimer.start(*timeout);
    } else {
        // Without a script the runner starts at once, with no steps and no host needed; steps are
        // appended as lines are typed.
        runner.setInteractive(true);
        runner.start();
        // Kept in a variable declared after the runner and the printer, so the reader goes first
        // on leaving main() and its thread can no longer post calls that use them.
        console = readConsole(runner, printer, &app);
        // Only connected without a script, where the host's leaving is the expected end. With
        // --script the scenario's own result decides the exit status.
        if (parser.isSet(onceOption))
            QObject::connect(
                &server, &plkpeer::Server::hostDisconnected, &app, [&] { finish(Passed); });
    }

    app.exec();
    return status;
}
