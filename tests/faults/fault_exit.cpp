// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The process ends while the link is busy, so the chat client is destroyed during
// static destruction: in "wait" mode std::exit() runs from inside a WaitResponse(),
// in "pending" mode main() returns with acceptors still awaiting answers and the
// application object already gone. Passes when the process exits with 0: no crash,
// and under AddressSanitizer no leak report (which would change the exit code).

#include "FaultyPLKProcess.h"
#include "FaultRecorder.h"
#include "FaultRequest.h"
#include "PLKMessageAcceptor.h"
#include "ZORPLKChatClient.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 2 || (std::strcmp(argv[1], "wait") != 0 && std::strcmp(argv[1], "pending") != 0)) {
        std::fprintf(stderr, "usage: %s wait|pending\n", argv[0]);
        return 2;
    }
    const bool inWait = std::strcmp(argv[1], "wait") == 0;
    QCoreApplication app(argc, argv);
    ZORPLKChatClient &client = ZORPLKChatClient::GetInstance();
    // "once" never answers and exits when the connection closes with this process.
    FaultyPLKProcess peer({ QStringLiteral("once") });
    client.start(peer.port());
    if (!client.isConnect()) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    client.factoryCenter().Register(EnMessageFromPLKCategory(5), std::make_shared<FaultRecorder>());
    std::shared_ptr<PLKMessageAcceptor> waiting;
    for (int i = 0; i < 3; ++i) {
        auto acceptor = std::make_shared<PLKMessageAcceptor>();
        client.sendMessageToPLK(
            std::make_shared<FaultRequest>(QStringLiteral("never answered")), acceptor);
        waiting = acceptor;
    }
    if (inWait) {
        QTimer::singleShot(300, [] { std::exit(0); });
        waiting->WaitResponse(30);
        std::fprintf(stderr, "the wait returned instead of the process ending\n");
        return 1;
    }
    return 0;
}
