// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORPLKCHATCLIENT_P_H
#define ZORPLKCHATCLIENT_P_H

#include "ZORLogging.h"
#include "ZORPLKChatClient.h"
#include "ZORPLKChatWorker_p.h"
#include "ZORPLKLineRouter_p.h"
#include "ZORPLKOutbound_p.h"
#include "ZORPLKReconnector_p.h"
#include "ZORPLKRequestTable_p.h"
#include "ZORReleaseQueue_p.h"

#include <atomic>
#include <memory>

// The client's state and the parts it is made of; the client's calls check the thread
// and hand over to these.
class ZORPLKChatClientPrivate
{
public:
    explicit ZORPLKChatClientPrivate(ZORPLKChatClient &client);

    void onLinkUp(quint64 connectionId);
    void onLinkEnded();
    void beginHostAttempt(quint16 port, bool blocking);
    quint64 send(ZORPLKOutbound &&outbound, std::shared_ptr<IPLKMessageAcceptor> acceptor);
    // The send proper, on the owning thread: returns the id the line went out under.
    quint64 sendOnOwningThread(
        const ZORPLKOutbound &outbound, std::shared_ptr<IPLKMessageAcceptor> acceptor);
    bool writeLine(const ZORPLKOutbound &outbound, quint64 id);
    void receiveLine(QString &&head, QString &&line, quint64 fromConnectionId, int packetBytes);

    ZORPLKChatClient &q;
    ZORPLKChatClient::FactoryCenter factoryCenter;
    ZORPLKRequestTable requests;
    // The link's drops are noted, and its large buffers freed, in one place each.
    zor4log::DropLog drops;
    ZORReleaseQueue releases;
    ZORPLKLineRouter router { requests, factoryCenter, drops, releases };
    std::unique_ptr<ZORPLKChatWorker> worker;
    ZORPLKReconnector reconnector;
    std::atomic<bool> connected { false }; // written on the owning thread, read anywhere
    std::atomic<quint64> connectionId { 0 }; // the live link's number, read anywhere
    quint64 lineConnectionId = 0; // the connection of the line being dispatched
};

#endif
