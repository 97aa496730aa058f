// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORPLKRequestTable_p.h"

ZORPLKRequestTable::Request ZORPLKRequestTable::open(quint64 presetId, Acceptor acceptor)
{
    const bool answersPLK = presetId != 0;
    Request request { answersPLK ? presetId : ++m_lastId, std::move(acceptor) };
    if (request.acceptor)
        request.acceptor->RequestSent(answersPLK ? 0 : request.id);
    if (answersPLK && request.acceptor) {
        const Acceptor told = std::move(request.acceptor);
        told->RequestLost(IPLKMessageAcceptor::LostReason::NotSent, 0);
    }
    return request;
}

void ZORPLKRequestTable::await(Request &&request)
{
    if (request.acceptor)
        m_waiting.insert(request.id, std::move(request.acceptor));
}

void ZORPLKRequestTable::refuse(const Request &request)
{
    if (request.acceptor)
        request.acceptor->RequestLost(IPLKMessageAcceptor::LostReason::NotSent, request.id);
}

void ZORPLKRequestTable::notSent(quint64 id, const IPLKMessageAcceptor *acceptor)
{
    if (!acceptor)
        return;
    // A write that failed has ended the link, and with it told the acceptor already.
    const auto it = m_waiting.constFind(id);
    if (it == m_waiting.cend() || it.value().get() != acceptor)
        return;
    m_unsent.insert(id);
    const Acceptor told = it.value(); // held: RequestLost() may end the link
    told->RequestLost(IPLKMessageAcceptor::LostReason::NotSent, id);
}

ZORPLKRequestTable::Acceptor ZORPLKRequestTable::takeAnswered(quint64 id)
{
    // Taken out first: Accept() may send and register further acceptors.
    const auto it = m_waiting.find(id);
    if (it == m_waiting.end())
        return {};
    Acceptor acceptor = std::move(it.value());
    m_waiting.erase(it);
    m_unsent.remove(id);
    return acceptor;
}

void ZORPLKRequestTable::endAll()
{
    // Taken out first: an acceptor's RequestLost() or destructor may send and register
    // further acceptors.
    const auto lost = std::move(m_waiting);
    m_waiting.clear();
    const QSet<quint64> unsent = std::move(m_unsent);
    m_unsent.clear();
    for (auto it = lost.cbegin(); it != lost.cend(); ++it) {
        if (!unsent.contains(it.key()))
            it.value()->RequestLost(IPLKMessageAcceptor::LostReason::LinkEnded, it.key());
    }
}

void ZORPLKRequestTable::clear()
{
    // Destroyed outside the table: an acceptor's destructor may call back into it.
    const auto gone = std::move(m_waiting);
    m_waiting.clear();
    m_unsent.clear();
}
