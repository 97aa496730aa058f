// plk-peer: plays PLK's side of the link so that host code can be tried without
// the companion application. See README.md for the options and the script language.

#include "ZORCatalogueNames.h"
#include "ZORPeerPrinter.h"
#include "ZORPeerScriptParser.h"
#include "ZORPeerScriptRunner.h"
#include "ZORPeerServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

enum Status { Passed = 0, Failed = 1, BadInput = 2, CannotListen = 3 };

int usageError(const QString &message)
{
    std::fprintf(stderr, "plk-peer: %s\n(see plk-peer --help)\n", qPrintable(message));
    return BadInput;
}

std::optional<int> toNumber(const QString &text, int low, int high)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return int(value);
}

// Lines typed on standard input: a line holding the separator goes out as it is,
// anything else is one scenario step. Reading stops quietly at end of input.
void readConsole(ZORPeerScriptRunner &runner, ZORPeerPrinter &printer, QObject *context)
{
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, context);
    auto pending = std::make_shared<QByteArray>();
    auto lineNumber = std::make_shared<int>(0);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [=, &runner, &printer] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            notifier->setEnabled(false);
            return;
        }
        pending->append(buffer, int(n));
        int end;
        while ((end = pending->indexOf('\n')) >= 0) {
            const QString text = QString::fromUtf8(pending->left(end));
            pending->remove(0, end + 1);
            ++*lineNumber;
            QString error;
            std::optional<ZORPeerStep> step;
            if (text.contains(ZORPLKMessageLine::separator())) {
                step = ZORPeerStep();
                step->kind = ZORPeerStep::Kind::SendLine;
                step->lineNumber = *lineNumber;
                step->source = text;
                step->payload = text.endsWith(QLatin1Char('\r')) ? text.chopped(1) : text;
            } else {
                step = ZORPeerScriptParser::parseLine(text, *lineNumber, &error);
            }
            if (!error.isEmpty()) {
                printer.note(QStringLiteral("stdin:%1: %2").arg(*lineNumber).arg(error));
                continue;
            }
            if (step)
                runner.appendStep(*step);
        }
    });
}

} // namespace

int main(int argc, char *argv[])
{
    // A reader that stops after the port line (head -1) must not end the peer.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("plk-peer"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays the companion application's side of the link on 127.0.0.1."));
    parser.addHelpOption();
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
        QStringLiteral("With --script: how long to wait for a host to connect."),
        QStringLiteral("MS"), QStringLiteral("30000"));
    const QCommandLineOption catalogueOption(QStringLiteral("catalogue"),
        QStringLiteral("Print the outbound categories with their class names and exit."));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
        QStringLiteral("Turn the library's logging categories (zor4.*) on, on stderr."));
    parser.addOptions({ portOption, onceOption, jsonOption, hexOption, answerOption, delayOption,
        scriptOption, timeoutOption, catalogueOption, verboseOption });
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return Passed;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    if (parser.isSet(verboseOption))
        QLoggingCategory::setFilterRules(QStringLiteral("zor4.*=true"));

    if (parser.isSet(catalogueOption)) {
        for (const auto &entry : ZORCatalogueNames::entries())
            std::printf("%d %s\n", entry.category, entry.className);
        return Passed;
    }

    const auto port = toNumber(parser.value(portOption), 0, 65535);
    if (!port)
        return usageError(QStringLiteral("--port wants a number from 0 to 65535, not \"%1\"")
                              .arg(parser.value(portOption)));
    const auto delay = toNumber(parser.value(delayOption), 0, 3600000);
    if (!delay)
        return usageError(QStringLiteral("--delay wants milliseconds from 0 to 3600000, not \"%1\"")
                              .arg(parser.value(delayOption)));
    if (parser.isSet(delayOption) && !parser.isSet(answerOption))
        return usageError(
            QStringLiteral("--delay only delays --answer answers; give --answer too"));
    const auto timeout = toNumber(parser.value(timeoutOption), 0, 3600000);
    if (!timeout)
        return usageError(
            QStringLiteral("--timeout wants milliseconds from 0 to 3600000, not \"%1\"")
                .arg(parser.value(timeoutOption)));

    QVector<ZORPeerScriptParser::Answer> answers;
    for (const QString &option : parser.values(answerOption)) {
        QString error;
        const auto answer = ZORPeerScriptParser::parseAnswer(option, &error);
        if (!answer)
            return usageError(error);
        answers.append(*answer);
    }

    const bool scripted = parser.isSet(scriptOption);
    ZORPeerScriptParser::Result script;
    if (scripted) {
        const QString path = parser.value(scriptOption);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return usageError(
                QStringLiteral("cannot read the script %1: %2").arg(path, file.errorString()));
        script = ZORPeerScriptParser::parse(QString::fromUtf8(file.readAll()));
        if (!script.ok()) {
            std::fprintf(stderr, "%s:%d: %s\n", qPrintable(path), script.errorLine,
                qPrintable(script.error));
            return BadInput;
        }
    }

    ZORPeerPrinter printer;
    printer.setJson(parser.isSet(jsonOption));
    printer.setHexdump(parser.isSet(hexOption));
    ZORPeerServer server(printer);
    for (const auto &answer : answers)
        server.addAnswer(answer.category, answer.payload);
    server.setAnswerDelay(*delay);
    QString error;
    if (!server.listen(quint16(*port), &error)) {
        std::fprintf(
            stderr, "plk-peer: cannot listen on 127.0.0.1:%d: %s\n", *port, qPrintable(error));
        return CannotListen;
    }
    printer.listening(server.port());

    ZORPeerScriptRunner runner(server, printer);
    runner.setHostTimeout(*timeout);
    int status = Passed;
    const auto finish = [&](int result) {
        status = result;
        server.closeHost();
        // One turn of the loop lets the goodbye leave before the process ends.
        QTimer::singleShot(50, &app, &QCoreApplication::quit);
    };
    QObject::connect(&runner, &ZORPeerScriptRunner::finished, &app, finish);

    QTimer hostTimer;
    if (scripted) {
        runner.setSteps(script.steps);
        // The scenario starts with the first host; its waits count from there.
        QObject::connect(&server, &ZORPeerServer::hostConnected, &runner, [&runner, &hostTimer] {
            hostTimer.stop();
            runner.start();
        });
        hostTimer.setSingleShot(true);
        QObject::connect(&hostTimer, &QTimer::timeout, &app, [&] {
            printer.done(Failed,
                QStringLiteral("script failed: no host connected within %1 ms").arg(*timeout));
            finish(Failed);
        });
        hostTimer.start(*timeout);
    } else {
        runner.setInteractive(true);
        runner.start();
        readConsole(runner, printer, &app);
        if (parser.isSet(onceOption))
            QObject::connect(
                &server, &ZORPeerServer::hostDisconnected, &app, [&] { finish(Passed); });
    }

    app.exec();
    return status;
}
