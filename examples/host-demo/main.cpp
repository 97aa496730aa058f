// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// host-demo: a small host that uses the whole library, step by step.
// Its usage, printed by --help, says what it does and what its exit status means.
//
// scripts/demo runs it against plk-peer and examples/host-demo/demo.scenario.

#include <ZOR4Socket/ZOR4Socket.h>

// The library's own log escaping, so that PLK's payloads print as its log shows them.
// It lives in the library's core/ as a header of Qt Core alone and is no part of the
// library's API: a host of its own escapes as it likes.
#include "../../core/ZORTextEscape.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

// The host defines the categories of what PLK sends; the library only looks them up.
enum EnMessageFromPLKCategory : int {
    PLK_AskFloorCount = 20001, // PLK asks how many floors the project has
};

namespace {

void say(const QString &text)
{
    std::printf("host: %s\n", qPrintable(text));
    std::fflush(stdout);
}

ZORPLKChatClient &link() { return ZORPLKChatClient::GetInstance(); }

// Qt's default handler sends a program's messages to the debugger output on Windows
// when it has no console; --verbose promises standard error, on every platform.
void toStandardError(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// What the wait of step 2 ended with, in words.
QString waitOutcome(const PLKMessageAcceptor &acceptor, int waitSeconds)
{
    using Outcome = PLKMessageAcceptor::Outcome;
    switch (acceptor.outcome()) {
    case Outcome::Answered:
        return QStringLiteral("PLK answered in time");
    case Outcome::TimedOut:
        return QStringLiteral("no answer within %1 s").arg(waitSeconds);
    case Outcome::LinkEnded:
        return QStringLiteral("PLK closed the link during the wait: no answer can come");
    case Outcome::NotSent:
        return QStringLiteral("the project info never went out: the link was gone");
    case Outcome::ApplicationQuit:
        return QStringLiteral("the application quit during the wait");
    case Outcome::NotWaited:
    case Outcome::Waiting:
    case Outcome::AlreadyWaiting:
        break;
    }
    return QStringLiteral("the wait ended without an answer");
}

// Once the link is gone, every later send would be dropped: the demo says so and stops.
bool linkGone()
{
    if (link().isConnect())
        return false;
    say(QStringLiteral("   the link to PLK has ended: nothing more is sent, the demo stops"));
    return true;
}

// Each attempt may take this long; three attempts are made, about 0.5 s and 1 s apart.
constexpr int ConnectTimeoutMs = 5000;
constexpr int Retries = 2;

const char Usage[] = R"(usage: host-demo PORT [--wait SECONDS] [--verbose]
       host-demo --version

A small host that uses the whole library. It links to PLK (or plk-peer) on
127.0.0.1:PORT without blocking, as the README's host does, with the client's
reconnection on: it makes at most three attempts, about 0.5 s and 1 s apart,
each of at most 5 s, and tells why each one failed. Once linked it reconnects
no more.
Then it:
  1. registers a handler for PLK's category 20001, which answers under PLK's id;
  2. sends its project info (10021) and waits for PLK's answer to it, an answer
     line with flag 0 and the same id, at most SECONDS (default 5); PLK's own
     requests are handled meanwhile;
  3. reports the progress of a calculation, item by item (10035);
  4. shows a dialog and tells PLK, then hides it and tells PLK again (10005);
  5. runs a named command at once, posted, and posted with a delay (10003);
  6. says goodbye with the exit message (10015) and closes the link.
PLK's payloads are printed whole, escaped as the library's log escapes them:
\n \r \t \\ \", other control characters as \xHH, separators, format characters
and unpaired surrogates as \uHHHH.
--verbose turns the library's logging categories on (zor4.*) and writes every
message to stderr, on Windows too: the conversation from the library's side.
When PLK closes the link, the demo says so and stops: what it would send after
that could not reach PLK.
PLK's lines are handled only while an event loop runs: during the wait of step 2
and while the commands of step 5 run. A line that arrives after step 5 is never
handled, whatever the exit status says.

Exit status:
  0  PLK answered the project info in time
  1  PLK did not answer it within SECONDS (the other steps still ran)
  2  wrong arguments, or nothing listens on the port (Refused, MetItself)
  3  PLK closed the link before the last step, also right after accepting it,
     before its user could be checked (PeerClosedDuringCheck)
  4  the program on the port is not taken for PLK: it belongs to another user
     (PeerOfAnotherUser), or its user cannot be determined (PeerOwnerUnknown)
  5  no link for another reason: no connection within 5 s (TimedOut), a socket
     error (SocketError), or the attempt was ended (PortChanged, Stopped)
Of a link that never came up, the status tells how its last attempt failed.
)";

// Why an attempt failed, in words, and the exit status it leads to.
struct LinkFailure
{
    int status;
    QString text;
};

LinkFailure linkFailure(ZORPLKChatClient::ConnectFailure why)
{
    using F = ZORPLKChatClient::ConnectFailure;
    switch (why) {
    case F::Refused:
        return { 2, QStringLiteral("no PLK is listening there") };
    case F::MetItself:
        return { 2, QStringLiteral("nothing listens there: the connection met itself") };
    case F::PeerClosedDuringCheck:
        return { 3,
            QStringLiteral("PLK accepted the connection and closed it before its user could "
                           "be checked") };
    case F::PeerOfAnotherUser:
        return { 4,
            QStringLiteral("the program listening there belongs to another user: it is not "
                           "taken for PLK") };
    case F::PeerOwnerUnknown:
        return { 4,
            QStringLiteral("the user of the program listening there cannot be determined: it "
                           "is not taken for PLK") };
    case F::TimedOut:
        return { 5,
            QStringLiteral("something listens there but took no connection within %1 s")
                .arg(ConnectTimeoutMs / 1000) };
    case F::SocketError:
        return { 5, QStringLiteral("the connection failed with a socket error (--verbose tells which)") };
    case F::PortChanged:
    case F::Stopped:
        break;
    }
    return { 5, QStringLiteral("the attempt was ended before it connected") };
}

// Links to PLK as the README's host does: connectToPLK() returns at once, the attempts
// run from the event loop, the reconnection makes the next one. Returns the exit
// status of a link that did not come up, or nothing once it is up.
std::optional<int> linkToPLK(quint16 port)
{
    ZORPLKChatClient &client = link();
    client.setConnectTimeout(ConnectTimeoutMs);
    ZORPLKChatClient::ReconnectPolicy reconnect;
    reconnect.enabled = true; // 0.5 s, then 1 s
    reconnect.maxAttempts = Retries;
    client.setReconnectPolicy(reconnect);

    QEventLoop linking;
    std::optional<ZORPLKChatClient::ConnectFailure> lastFailure;
    bool linked = false;
    const QList<QMetaObject::Connection> told {
        QObject::connect(&client, &ZORPLKChatClient::connectChanged, &linking,
            [&](bool connected) {
                if (!connected)
                    return;
                linked = true;
                linking.quit();
            }),
        QObject::connect(&client, &ZORPLKChatClient::connectFailed, &linking,
            [&](ZORPLKChatClient::ConnectFailure why) {
                lastFailure = why;
                say(QStringLiteral("   the attempt failed: ") + linkFailure(why).text);
            }),
        QObject::connect(&client, &ZORPLKChatClient::reconnectScheduled, &linking,
            [](int attempt, int delayMs) {
                say(QStringLiteral("   trying again in %1 ms (retry %2 of %3)")
                        .arg(delayMs)
                        .arg(attempt)
                        .arg(Retries));
            }),
        QObject::connect(&client, &ZORPLKChatClient::reconnectGaveUp, &linking, &QEventLoop::quit),
    };
    client.connectToPLK(port);
    if (!client.isConnect())
        linking.exec();
    for (const QMetaObject::Connection &connection : told)
        QObject::disconnect(connection);
    // The steps run once: a link that ends from here on ends the demo.
    client.setReconnectPolicy({});

    if (client.isConnect())
        return std::nullopt;
    if (linked || !lastFailure) {
        say(QStringLiteral("   PLK closed the link as soon as it was up"));
        return 3;
    }
    const LinkFailure failure = linkFailure(*lastFailure);
    say(QStringLiteral("   no link to PLK: ") + failure.text);
    return failure.status;
}

// A payload of PLK's, whole, as the library's log shows it.
QString quoted(const QString &payload)
{
    return QLatin1Char('"') + zor4log::escapedText(payload) + QLatin1Char('"');
}

// The answer to one request of PLK. It keeps PLK's id, which the answer must carry:
// set on the message, the id makes the line go out with flag "1" under that id.
class FloorCountResponse : public IPLKMessageResponser
{
public:
    explicit FloorCountResponse(quint64 requestId)
        : IPLKMessageResponser(requestId)
    {
    }

    void SendResponse() override
    {
        auto answer = std::make_shared<ZORToPLKSyncFloorInfoResultMessage>(
            Successful, QStringLiteral("3 floors"));
        answer->SetMessageId(RequestId());
        say(QStringLiteral("   answering under PLK's id %1: 3 floors").arg(RequestId()));
        link().sendMessageToPLK(answer); // no acceptor: nothing comes back for an answer
    }
};

// Made by the factory for every line of PLK_AskFloorCount. It runs inside the
// library's dispatch, here even inside the host's own wait in step 2.
class FloorCountHandler : public IPLKMessageAcceptor
{
public:
    void Accept(const QString &payload, quint64 id) override
    {
        say(QStringLiteral("   PLK asks (category %1, id %2): %3")
                .arg(PLK_AskFloorCount)
                .arg(id)
                .arg(quoted(payload)));
        if (id == 0) {
            say(QStringLiteral("   a notification: nothing to answer"));
            return;
        }
        FloorCountResponse(id).SendResponse();
    }
};

class FloorCountCreator : public IZORFactoryCreator<IPLKMessageAcceptor, IPLKMessageParam>
{
public:
    std::shared_ptr<IPLKMessageAcceptor> Create(IPLKMessageParam *) override
    {
        return std::make_shared<FloorCountHandler>();
    }
};

// A named command: it reports to PLK how it was run, so both sides see the order.
class ReportCommand : public IZORCommand
{
public:
    explicit ReportCommand(QEventLoop &loop)
        : IZORCommand(QStringLiteral("demo.report"))
        , m_loop(loop)
    {
    }

    void execute(const ZORCommandParam &params) override
    {
        const QString how = params.value(QStringLiteral("how")).asString();
        say(QStringLiteral("   command %1 runs: %2").arg(getCommandName(), how));
        link().sendMessageToPLK(std::make_shared<ZORToPLKProgressResultMessage>(
            QStringLiteral("command %1: %2").arg(getCommandName(), how)));
        if (++m_runs == 3)
            m_loop.quit();
    }

private:
    QEventLoop &m_loop;
    int m_runs = 0;
};

ZORCommandParam how(const QString &text)
{
    ZORCommandParam params;
    params.addParam(QStringLiteral("how"), text);
    return params;
}

} // namespace

int main(int argc, char *argv[])
{
    // Widgets need a platform: without a display, use the offscreen one.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QStringList args = QApplication::arguments();
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (args.contains(QLatin1String("--version"))) {
        // The version built against, then the one of the library this process loaded.
        std::printf("host-demo %s\nZOR4Socket library loaded: %s\n", ZOR4SOCKET_VERSION_STR,
            zor4SocketVersion());
        return 0;
    }
    if (args.removeAll(QStringLiteral("--verbose")) > 0) {
        qInstallMessageHandler(toStandardError);
        QLoggingCategory::setFilterRules(QStringLiteral("zor4.*=true"));
    }
    bool ok = args.size() == 2 || (args.size() == 4 && args.at(2) == QLatin1String("--wait"));
    const uint port = ok ? args.at(1).toUInt(&ok) : 0;
    const int waitSeconds = ok && args.size() == 4 ? args.at(3).toInt(&ok) : 5;
    if (!ok || port == 0 || port >= 65535 || waitSeconds < 1) {
        std::fputs("usage: host-demo PORT [--wait SECONDS] [--verbose]   (host-demo --help says more)\n",
            stderr);
        return 2;
    }

    say(QStringLiteral("1. linking to PLK on 127.0.0.1:%1").arg(port));
    ZORPLKChatClient &client = link();
    // Handlers first, so that no early line of PLK finds the category unhandled.
    client.factoryCenter().Register(PLK_AskFloorCount, std::make_shared<FloorCountCreator>());
    if (const std::optional<int> failed = linkToPLK(quint16(port)))
        return *failed;
    say(QStringLiteral("   linked; a handler waits for PLK's category %1").arg(PLK_AskFloorCount));

    say(QStringLiteral("2. sending the project info and waiting up to %1 s for PLK's answer")
            .arg(waitSeconds));
    auto acceptor = std::make_shared<PLKMessageAcceptor>();
    client.sendMessageToPLK(
        std::make_shared<ZORToPLKSyncProjectInfoMessage>(Successful, QStringLiteral("Demo tower")),
        acceptor);
    // The event loop runs inside the wait: PLK's own requests are handled meanwhile.
    const bool answered = acceptor->WaitResponse(waitSeconds);
    say(QStringLiteral("   ") + waitOutcome(*acceptor, waitSeconds));
    if (answered)
        say(QStringLiteral("   PLK's answer: ") + quoted(acceptor->answerPayload()));
    if (linkGone())
        return 3;

    say(QStringLiteral("3. reporting the progress of a gather calculation"));
    // One message, several items: the link reads the payload when it sends.
    auto progress = std::make_shared<ZORToPLKGatherCalcProgressMessage>();
    progress->initProgressRange(3);
    client.sendMessageToPLK(progress);
    progress->initProgressInfo(QStringLiteral("Gathering floor loads"));
    client.sendMessageToPLK(progress);
    for (int floor = 1; floor <= 3; ++floor) {
        progress->initProgressPos(floor);
        client.sendMessageToPLK(progress);
    }
    progress->initProgressState(1);
    client.sendMessageToPLK(progress);
    say(QStringLiteral("   sent range, info, three positions and the state"));

    if (linkGone())
        return 3;
    say(QStringLiteral("4. showing the dialog \"Options\" and telling PLK"));
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Options"));
    dialog.show();
    ZORPLKMessageUtil::sendDialogShowed(&dialog, true);
    dialog.hide();
    ZORPLKMessageUtil::sendDialogShowed(&dialog, false);
    say(QStringLiteral("   sent: shown, then hidden (window id %1)").arg(dialog.winId()));

    if (linkGone())
        return 3;
    say(QStringLiteral("5. running the command demo.report at once, posted, and after 200 ms"));
    QEventLoop commandsDone;
    ZORCommandMgr &commands = ZORCommandMgr::getInstance();
    commands.registerCommand(new ReportCommand(commandsDone)); // the manager owns it now
    commands.postCommand(QStringLiteral("demo.report"), how(QStringLiteral("delayed 200 ms")), 200);
    commands.postCommand(QStringLiteral("demo.report"), how(QStringLiteral("posted")), 0);
    commands.sendCommand(QStringLiteral("demo.report"), how(QStringLiteral("at once")));
    QTimer::singleShot(5000, &commandsDone, &QEventLoop::quit); // in case one never runs
    commandsDone.exec();

    if (linkGone())
        return 3;
    say(QStringLiteral("6. saying goodbye and closing the link"));
    client.sendMessageToPLK(std::make_shared<ZORToPLKAskExitMessage>(true));
    client.stop();

    say(answered ? QStringLiteral("done") : QStringLiteral("done, but PLK did not answer"));
    return answered ? 0 : 1;
}
