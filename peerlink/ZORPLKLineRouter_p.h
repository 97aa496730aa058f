// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORPLKLINEROUTER_P_H
#define ZORPLKLINEROUTER_P_H

#include "ZORPLKChatClient.h"

class QLoggingCategory;
class ZORPLKRequestTable;
class ZORReleaseQueue;
namespace zor4log {
class DropLog;
}

// Hands each line of PLK to its receiver: an answer (flag 0) whose id has a waiting
// acceptor to that acceptor, once; every other line to a new acceptor of the creator
// registered for its category. Malformed lines and lines without a creator are
// dropped and noted. Knows no socket: the worker's lines come in as text.
class ZORPLKLineRouter
{
public:
    ZORPLKLineRouter(ZORPLKRequestTable &requests, ZORPLKChatClient::FactoryCenter &handlers,
        zor4log::DropLog &drops, ZORReleaseQueue &releases);

    // One line, in the two parts a long one may come in (head empty: line is all of it),
    // and the size of the packet that carried it.
    void route(QString &&head, QString &&line, int packetBytes);

private:
    ZORPLKRequestTable &m_requests;
    ZORPLKChatClient::FactoryCenter &m_handlers;
    zor4log::DropLog &m_drops;
    ZORReleaseQueue &m_releases;
    const QLoggingCategory &m_linkLog; // looked up once, not per line
};

#endif
