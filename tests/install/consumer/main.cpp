// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// A host in miniature, built against the installed package only.
#include <ZOR4Socket/ZOR4Socket.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstddef>
#include <cstdio>
#include <cstring>

// A host's compile-time check, in the form it takes against QT_VERSION.
#if !defined(ZOR4SOCKET_VERSION) || ZOR4SOCKET_VERSION < ZOR4SOCKET_VERSION_CHECK(2, 0, 0)
#error "ZOR4Socket 2.0.0 or newer expected"
#endif
static_assert(ZOR4SOCKET_VERSION
        == ZOR4SOCKET_VERSION_CHECK(
            ZOR4SOCKET_VERSION_MAJOR, ZOR4SOCKET_VERSION_MINOR, ZOR4SOCKET_VERSION_PATCH),
    "ZOR4SOCKET_VERSION is 0xMMmmpp");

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

// Takes a parameter bag across the DLL boundary: the bag's base, the map, is
// instantiated in the library, so this is what fails to link when it is not exported.
class GreetCommand : public IZORCommand
{
public:
    GreetCommand()
        : IZORCommand(QStringLiteral("greet"))
    {
    }
    void execute(const ZORCommandParam &params) override
    {
        greeting = params.value(QStringLiteral("text")).asString()
            + QString::number(params.value(QStringLiteral("times")).asInt());
    }
    QString greeting;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    // The library that was loaded is the one the headers came with.
    const QString built = QStringLiteral("%1.%2.%3")
                              .arg(ZOR4SOCKET_VERSION_MAJOR)
                              .arg(ZOR4SOCKET_VERSION_MINOR)
                              .arg(ZOR4SOCKET_VERSION_PATCH);
    if (built != QLatin1String(ZOR4SOCKET_VERSION_STR)
        || std::strcmp(zor4SocketVersion(), ZOR4SOCKET_VERSION_STR) != 0)
        return 6;
#ifdef ZOR4_PACKAGE_VERSION
    // The version the CMake package, the .pc or the .pri file told the build.
    if (std::strcmp(ZOR4_PACKAGE_VERSION, ZOR4SOCKET_VERSION_STR) != 0)
        return 7;
#endif

    auto *greet = new GreetCommand;
    ZORCommandMgr::getInstance().registerCommand(greet);
    ZORCommandParam params;
    params.addParam(QStringLiteral("text"), "hi");
    params.insert(QStringLiteral("times"), ZORCommandParamValue(2));
    // An id and a size go in as they are, as integers.
    params.addParam(QStringLiteral("id"), quint64(7));
    params.addParam(QStringLiteral("count"), std::size_t(3));
    if (!ZORCommandMgr::getInstance().sendCommand(QStringLiteral("greet"), params)
        || greet->greeting != QStringLiteral("hi2")
        || params.value(QStringLiteral("id")).type() != ZORCommandParamValue::Int
        || params.value(QStringLiteral("count")).asInt64() != 3)
        return 5;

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

    std::printf("consumer ok (Qt %s, ZOR4Socket %s): %s\n", qVersion(), zor4SocketVersion(),
        qPrintable(ZORToPLKMessage::GetErrorCodeString(ValidityCheckFailed)));
    return 0;
}
