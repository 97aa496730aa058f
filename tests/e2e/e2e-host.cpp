// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// A minimal host for the end-to-end tests: it links only the library, echoes what
// PLK sends for chosen categories, and can ask PLK one question and wait for it.
//
//   e2e-host PORT [--echo CATEGORY]... [--ask CATEGORY --wait SECONDS]
//
// An echo goes back under the line's category with the payload "echo:" + payload:
// as the answer to PLK's id for a request (flag "1"), with a fresh id otherwise.
// Exit status: 0 done, 2 bad arguments or no connection, 3 the question had no answer.

#include "PLKMessageAcceptor.h"
#include "ZORPLKChatClient.h"
#include "ZORToPLKMessage.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include <cstdio>

namespace {

// Any category, any payload: what the catalogue's classes do, without naming one.
class EchoMessage : public ZORToPLKMessage
{
public:
    EchoMessage(int category, const QString &payload)
    {
        m_category = EnMessageFromZOR4Category(category);
        setPayload(payload);
    }
};

class EchoAcceptor : public IPLKMessageAcceptor
{
public:
    explicit EchoAcceptor(int category)
        : m_category(category)
    {
    }
    void Accept(const QString &payload, quint64 id) override
    {
        std::printf("host got %d id=%llu payload=%s\n", m_category,
            static_cast<unsigned long long>(id), qPrintable(payload));
        std::fflush(stdout);
        auto echo = std::make_shared<EchoMessage>(m_category, QStringLiteral("echo:") + payload);
        echo->SetMessageId(id);
        ZORPLKChatClient::GetInstance().sendMessageToPLK(echo);
    }

private:
    int m_category;
};

class EchoCreator : public IZORFactoryCreator<IPLKMessageAcceptor, IPLKMessageParam>
{
public:
    explicit EchoCreator(int category)
        : m_category(category)
    {
    }
    std::shared_ptr<IPLKMessageAcceptor> Create(IPLKMessageParam *) override
    {
        return std::make_shared<EchoAcceptor>(m_category);
    }

private:
    int m_category;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    bool ok = false;
    const uint port = args.isEmpty() ? 0 : args.takeFirst().toUInt(&ok);
    QList<int> echoes;
    int ask = 0;
    int waitSeconds = 5;
    while (ok && !args.isEmpty()) {
        const QString option = args.takeFirst();
        const int value = args.isEmpty() ? 0 : args.takeFirst().toInt(&ok);
        if (option == QLatin1String("--echo"))
            echoes.append(value);
        else if (option == QLatin1String("--ask"))
            ask = value;
        else if (option == QLatin1String("--wait"))
            waitSeconds = value;
        else
            ok = false;
    }
    if (!ok || port == 0 || port > 65535) {
        std::fprintf(
            stderr, "usage: e2e-host PORT [--echo CATEGORY]... [--ask CATEGORY --wait S]\n");
        return 2;
    }

    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    for (const int category : echoes)
        client.factoryCenter().Register(
            EnMessageFromPLKCategory(category), std::make_shared<EchoCreator>(category));
    client.start(quint16(port));
    if (!client.isConnect()) {
        std::fprintf(stderr, "e2e-host: no peer on 127.0.0.1:%u\n", port);
        return 2;
    }
    std::printf("host connected\n");
    std::fflush(stdout);

    if (ask) {
        auto acceptor = std::make_shared<PLKMessageAcceptor>();
        client.sendMessageToPLK(
            std::make_shared<EchoMessage>(ask, QStringLiteral("ask")), acceptor);
        const bool answered = acceptor->WaitResponse(waitSeconds);
        std::printf("host %s\n", answered ? "answered" : "no answer");
        client.stop();
        return answered ? 0 : 3;
    }
    // Until PLK closes the link; the signal may come twice for one ending.
    QObject::connect(
        &client, &ZORPLKChatClient::stopApp, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    app.exec();
    std::printf("host saw the link end\n");
    return 0;
}
