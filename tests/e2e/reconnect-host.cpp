// A host written as the README's reconnect example shows: it greets PLK on every
// connection and waits for the answer, answers PLK's pings meanwhile, and brings the
// link back with PLKReconnector whenever PLK goes away.
//
//   reconnect-host PORT [soak]
//
// PLK's categories: 2 a ping, answered "echo:" + payload under PLK's id; 4 quit.
// The host's: 1 its greeting "hello N" on the N-th connection, a request waited for
// up to 10 s; 3 how that wait ended ("answered PAYLOAD", "linkended", "timedout"...),
// sent at once, or first thing on the next connection if the link is down.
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

// Brings the link back after PLK went away: one single-shot timer, and a count of
// the attempts of one outage that only a connection resets.
class PLKReconnector : public QObject
{
public:
    explicit PLKReconnector(unsigned short port, std::function<void()> connected = {})
        : m_port(port)
        , m_connected(std::move(connected))
    {
        m_retry.setSingleShot(true); // a repeating timer would also fire inside waits
        m_retry.setInterval(RetryMs);
        connect(&m_retry, &QTimer::timeout, this, &PLKReconnector::retry);
        connect(&ZORPLKChatClient::GetInstance(), &ZORPLKChatClient::stopApp, this,
            &PLKReconnector::onStopApp);
    }

private:
    void onStopApp()
    {
        // Comes twice when PLK goes away, and once inside every failed start() of
        // retry(): none of these starts a second timer or touches the count.
        if (m_starting || m_retry.isActive())
            return;
        m_retry.start();
    }

    void retry()
    {
        ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
        m_starting = true;
        client.start(m_port); // blocks for at most connectTimeout()
        m_starting = false;
        if (client.isConnect()) { // false when this attempt failed
            m_attempts = 0;
            if (m_connected)
                m_connected();
        } else if (++m_attempts < MaxAttempts) {
            m_retry.start();
        } else {
            qWarning("PLK did not come back after %d attempts", MaxAttempts);
        }
    }

    static constexpr int RetryMs = 500;
    static constexpr int MaxAttempts = 60;
    unsigned short m_port;
    std::function<void()> m_connected;
    QTimer m_retry;
    int m_attempts = 0;
    bool m_starting = false;
};

} // namespace

int main(int argc, char *argv[])
{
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
            client.sendMessageToPLK(echo);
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

    client.start(quint16(port));
    if (!client.isConnect()) {
        std::fprintf(stderr, "reconnect-host: no PLK on 127.0.0.1:%u\n", port);
        return 2;
    }
    // The greeting's wait runs from the event loop, not inside retry().
    auto reconnector = std::make_unique<PLKReconnector>(
        quint16(port), [&] { QTimer::singleShot(0, qApp, greet); });
    QTimer::singleShot(0, qApp, greet);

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
    app.exec();
    asker.stop();

    // Gone before stop(), which emits stopApp too.
    reconnector.reset();
    client.stop();
    say(QStringLiteral("done after %1 connections").arg(connections));
    return status;
}
