// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// A host that leaves reconnecting to the client's reconnect policy: it greets PLK on
// every connection and waits for the answer, answers PLK's pings meanwhile, and has
// no code of its own to bring the link back when PLK goes away.
//
//   reconnect-host PORT [soak]
//
// PLK's categories: 2 a ping, answered "echo:" + payload under PLK's id, on the
// connection it came on; 4 quit; 6 a request answered "late:" + payload only once the
// next connection is up, bound to the connection it came on (so never sent: a warning
// says it was dropped).
// The host's: 1 its greeting "hello N" on the N-th connection, a request waited for
// up to 10 s; 3 how that wait ended ("answered PAYLOAD", "linkended", "timedout"...),
// sent at once, or first thing on the next connection if the link is down.
// Printed: each connection, each reconnection attempt with its delay, each greeting,
// and Qt's messages.
// Exit status: 0 after PLK's quit, 2 bad arguments or no first connection, 3 PLK did
// not come back in time.
//
// With "soak", the host of plk-peer --chaos: no time limit; it also asks "ask K"
// (category 1) every 25 ms and waits up to 1 s for the answer, which must be "re:"
// and the question (as must the greeting's), and counts PLK's notifications of
// category 5. On quit it reports "soak asks=.. answered=.. timedout=.. wrong=..
// notes=.." (category 3). An answer that is not its question's is reported at once,
// "wrong: QUESTION got ANSWER" (category 3): PLK knows whether a fault of its own
// changed it.

#include <ZOR4Socket/ZOR4Socket.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

namespace {

void say(const QString &text)
{
    std::printf("host: %s\n", qPrintable(text));
    std::fflush(stdout);
}

class LineMessage : public ZORToPLKMessage
{
public:
    LineMessage(int category, const QString &payload)
    {
        m_category = EnMessageFromZOR4Category(category);
        setPayload(payload);
    }
};

class HandlerCreator : public IZORFactoryCreator<IPLKMessageAcceptor, IPLKMessageParam>
{
public:
    using Handler = std::function<void(const QString &, quint64)>;
    explicit HandlerCreator(Handler handler)
        : m_handler(std::move(handler))
    {
    }
    std::shared_ptr<IPLKMessageAcceptor> Create(IPLKMessageParam *) override
    {
        struct Acceptor : IPLKMessageAcceptor
        {
            Handler handler;
            void Accept(const QString &payload, quint64 id) override { handler(payload, id); }
        };
        auto acceptor = std::make_shared<Acceptor>();
        acceptor->handler = m_handler;
        return acceptor;
    }

private:
    Handler m_handler;
};

QString outcomeName(PLKMessageAcceptor::Outcome outcome)
{
    using O = PLKMessageAcceptor::Outcome;
    switch (outcome) {
    case O::NotWaited:
        return QStringLiteral("notwaited");
    case O::Waiting:
        return QStringLiteral("waiting");
    case O::Answered:
        return QStringLiteral("answered");
    case O::TimedOut:
        return QStringLiteral("timedout");
    case O::LinkEnded:
        return QStringLiteral("linkended");
    case O::NotSent:
        return QStringLiteral("notsent");
    case O::ApplicationQuit:
        return QStringLiteral("quit");
    case O::AlreadyWaiting:
        return QStringLiteral("alreadywaiting");
    }
    return QString();
}

// Qt's messages on stdout, where the test reads them: a Windows program without a
// console sends them to the debugger instead.
void printMessage(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    std::printf("%s: %s\n", context.category ? context.category : "default", qPrintable(text));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(printMessage);
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const bool soak = args.size() == 3 && args.at(2) == QLatin1String("soak");
    bool ok = args.size() == 2 || soak;
    const uint port = ok ? args.at(1).toUInt(&ok) : 0;
    if (!ok || port == 0 || port >= 65535) {
        std::fprintf(stderr, "usage: reconnect-host PORT [soak]\n");
        return 2;
    }

    // The soak's counts; an answer is wrong when it is not the answer to its question.
    struct Counts
    {
        int asks = 0, answered = 0, timedOut = 0, wrong = 0, notes = 0;
    } counts;
    const auto checkAnswer = [&](const PLKMessageAcceptor &acceptor, const QString &question) {
        if (!soak || acceptor.outcome() != PLKMessageAcceptor::Outcome::Answered)
            return;
        if (acceptor.answerPayload() != QStringLiteral("re:") + question) {
            ++counts.wrong;
            const QString report =
                QStringLiteral("wrong: %1 got %2").arg(question, acceptor.answerPayload());
            say(report);
            ZORPLKChatClient::GetInstance().sendMessageToPLK(
                std::make_shared<LineMessage>(3, report));
        }
    };

    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    client.factoryCenter().Register(EnMessageFromPLKCategory(2),
        std::make_shared<HandlerCreator>([&client](const QString &payload, quint64 id) {
            auto echo = std::make_shared<LineMessage>(2, QStringLiteral("echo:") + payload);
            echo->SetMessageId(id);
            client.sendMessageOnConnection(client.lineConnectionId(), echo);
        }));
    client.factoryCenter().Register(EnMessageFromPLKCategory(4),
        std::make_shared<HandlerCreator>([&](const QString &, quint64) {
            say(QStringLiteral("PLK says quit"));
            int quitMs = 0;
            if (soak) {
                client.sendMessageToPLK(std::make_shared<LineMessage>(3,
                    QStringLiteral("soak asks=%1 answered=%2 timedout=%3 wrong=%4 notes=%5")
                        .arg(counts.asks)
                        .arg(counts.answered)
                        .arg(counts.timedOut)
                        .arg(counts.wrong)
                        .arg(counts.notes)));
                quitMs = 200; // the report leaves first
            }
            QTimer::singleShot(quitMs, qApp, &QCoreApplication::quit);
        }));
    client.factoryCenter().Register(EnMessageFromPLKCategory(5),
        std::make_shared<HandlerCreator>([&](const QString &, quint64) { ++counts.notes; }));

    // Answers held back until the next connection, each with the connection its
    // request came on.
    struct Held
    {
        quint64 id;
        quint64 connection;
        QString payload;
    };
    QList<Held> held;
    client.factoryCenter().Register(EnMessageFromPLKCategory(6),
        std::make_shared<HandlerCreator>([&](const QString &payload, quint64 id) {
            held.append({ id, client.lineConnectionId(), payload });
        }));

    bool asking = false; // a wait runs
    int connections = 0;
    QString unsentReport; // how the last wait ended, if the link was down then
    const auto greet = [&] {
        ++connections;
        say(QStringLiteral("connected %1").arg(connections));
        if (!unsentReport.isEmpty()) {
            client.sendMessageToPLK(std::make_shared<LineMessage>(3, unsentReport));
            unsentReport.clear();
        }
        auto acceptor = std::make_shared<PLKMessageAcceptor>();
        const bool wasAsking = std::exchange(asking, true);
        const quint64 id = client.sendMessageToPLK(
            std::make_shared<LineMessage>(1, QStringLiteral("hello %1").arg(connections)),
            acceptor);
        for (const Held &answer : std::exchange(held, {})) {
            auto late = std::make_shared<LineMessage>(6, QStringLiteral("late:") + answer.payload);
            late->SetMessageId(answer.id);
            if (client.sendMessageOnConnection(answer.connection, late) == 0)
                say(QStringLiteral("late answer %1 not sent").arg(answer.id));
        }
        QElapsedTimer clock;
        clock.start();
        const bool answered = acceptor->WaitResponse(10);
        asking = wasAsking;
        checkAnswer(*acceptor, QStringLiteral("hello %1").arg(connections));
        QString report = outcomeName(acceptor->outcome());
        if (answered)
            report += QLatin1Char(' ') + acceptor->answerPayload();
        say(QStringLiteral("greeting %1 (id %2, answer id %3): %4 after %5 ms")
                .arg(connections)
                .arg(id)
                .arg(acceptor->answerId())
                .arg(report)
                .arg(clock.elapsed()));
        if (client.sendMessageToPLK(std::make_shared<LineMessage>(3, report)) == 0)
            unsentReport = report;
    };

    ZORPLKChatClient::ReconnectPolicy reconnect;
    reconnect.enabled = true;
    reconnect.firstDelayMs = 100;
    reconnect.maxDelayMs = 800;
    client.setReconnectPolicy(reconnect);
    QObject::connect(
        &client, &ZORPLKChatClient::reconnectScheduled, &app, [](int attempt, int delayMs) {
            say(QStringLiteral("reconnection attempt %1 in %2 ms").arg(attempt).arg(delayMs));
        });
    // The greeting's wait runs from the event loop, not inside the signal.
    QObject::connect(&client, &ZORPLKChatClient::connectChanged, &app, [&](bool connected) {
        if (connected)
            QTimer::singleShot(0, qApp, greet);
    });
    bool everConnected = false;
    QObject::connect(&client, &ZORPLKChatClient::connectChanged, &app,
        [&](bool connected) { everConnected = everConnected || connected; });
    QObject::connect(&client, &ZORPLKChatClient::connectFailed, &app, [&] {
        if (everConnected)
            return;
        std::fprintf(stderr, "reconnect-host: no PLK on 127.0.0.1:%u\n", port);
        app.exit(2);
    });
    client.connectToPLK(quint16(port));

    // The soak's questions: one wait at a time, never inside another.
    QTimer asker;
    QObject::connect(&asker, &QTimer::timeout, &app, [&] {
        if (asking || !client.isConnect())
            return;
        asking = true;
        const QString question = QStringLiteral("ask %1").arg(++counts.asks);
        auto acceptor = std::make_shared<PLKMessageAcceptor>();
        client.sendMessageToPLK(std::make_shared<LineMessage>(1, question), acceptor);
        if (acceptor->WaitResponse(1))
            ++counts.answered;
        else if (acceptor->outcome() == PLKMessageAcceptor::Outcome::TimedOut)
            ++counts.timedOut;
        checkAnswer(*acceptor, question);
        asking = false;
    });
    if (soak)
        asker.start(25);

    int status = 0;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &app, [&] {
        say(QStringLiteral("PLK did not come back in time"));
        status = 3;
        app.quit();
    });
    if (!soak)
        deadline.start(180000);
    const int exited = app.exec();
    asker.stop();
    if (exited != 0)
        return exited;

    client.stop();
    say(QStringLiteral("done after %1 connections").arg(connections));
    return status;
}
