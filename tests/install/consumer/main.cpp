// A host in miniature, built against the installed package only.
#include <ZOR4Socket/ZOR4Socket.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

namespace {

class HelloMessage : public ZORToPLKMessage
{
public:
    HelloMessage()
    {
        m_category = ZOR4_ErrorResult;
        setPayload(QStringLiteral("hello"));
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTcpServer plk;
    if (!plk.listen(QHostAddress::LocalHost, 0))
        return 1;

    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    client.start(plk.serverPort());
    if (!client.isConnect())
        return 2;
    client.sendMessageToPLK(std::make_shared<HelloMessage>());
    if (!plk.waitForNewConnection(5000))
        return 3;
    QTcpSocket *peer = plk.nextPendingConnection();
    while (peer->bytesAvailable() < 20 && peer->waitForReadyRead(5000)) { }
    if (!peer->peek(12).startsWith("PACKET_START"))
        return 4;
    client.stop();

    std::printf("consumer ok (Qt %s): %s\n", qVersion(),
        qPrintable(ZORToPLKMessage::GetErrorCodeString(ValidityCheckFailed)));
    return 0;
}
