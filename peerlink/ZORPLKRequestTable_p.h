// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORPLKREQUESTTABLE_P_H
#define ZORPLKREQUESTTABLE_P_H

#include "IPLKMessageAcceptor.h"

#include <QHash>
#include <QSet>

#include <memory>

// The host's requests on the owning thread: their ids, the acceptors waiting for an
// answer, and what those hear when no answer can come. Knows neither lines nor sockets:
// the client decides what is sent, and tells the table what happened to it.
class ZORPLKRequestTable
{
public:
    using Acceptor = std::shared_ptr<IPLKMessageAcceptor>;

    // A send under way: the id its line goes out under, and the acceptor that waits for
    // its answer (none for an answer to PLK, which gets no answer of its own).
    struct Request
    {
        quint64 id = 0;
        Acceptor acceptor;
    };

    // Begins a send: a preset id answers PLK's request of that id, else the next id of
    // the counter (1, 2, ...) is used up, whether or not the line goes out. The acceptor
    // hears RequestSent() first, so that it forgets its last request; one given with an
    // answer to PLK then hears at once that no answer will come, and is let go.
    Request open(quint64 presetId, Acceptor acceptor);
    // Registers the request's acceptor, if any, before its line goes out: no answer can
    // come before it.
    void await(Request &&request);
    // The line of an opened request will not go out: its acceptor hears NotSent now.
    void refuse(const Request &request);
    // The registered line of id did not go out: its acceptor, if it is still the one
    // registered, hears NotSent now and not again when the link ends. It stays
    // registered until its answer comes or the link ends, as every acceptor does.
    void notSent(quint64 id, const IPLKMessageAcceptor *acceptor);
    // The acceptor waiting for id's answer, taken out of the table (once); none if no
    // acceptor waits for it.
    Acceptor takeAnswered(quint64 id);
    // The link has ended, and a new connection is a new PLK, which never answers the old
    // ids: every acceptor still waiting hears LinkEnded (one told NotSent hears nothing
    // more) and is let go. Those registered meanwhile wait for the next ending.
    void endAll();
    // Lets go of every acceptor without a word; for the client's teardown.
    void clear();

    int waiting() const { return int(m_waiting.size()); }

private:
    QHash<quint64, Acceptor> m_waiting; // by request id
    QSet<quint64> m_unsent; // waiting ids whose line did not go out: told NotSent already
    quint64 m_lastId = 0; // the first id issued is 1
};

#endif
