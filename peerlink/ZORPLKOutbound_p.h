// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORPLKOUTBOUND_P_H
#define ZORPLKOUTBOUND_P_H

#include "IPLKMessageAcceptor.h"

#include <QByteArray>
#include <QEvent>
#include <QString>

#include <memory>

class ZORToPLKMessage;

// What a send needs of its message, read on the sender's thread, and the line made of
// it once its id is known.
struct ZORPLKOutbound
{
    int category = 0;
    quint64 presetId = 0; // PLK's id, for an answer to PLK's request; else 0
    // The payload's part of the packet, encoded once on the sender's thread
    // (ZORPLKPacketCodec::encodePayload()); the send writes the line's fields in front
    // of it and moves it, not a copy, towards the socket, hence mutable.
    mutable QByteArray packet;
    bool bound = false; // to the connection below
    quint64 connectionId = 0;

    // The message's fields; its stored payload read in place and encoded.
    static ZORPLKOutbound of(const ZORToPLKMessage &message);
    static ZORPLKOutbound on(quint64 connectionId, const ZORToPLKMessage &message);

    bool answersPLK() const { return presetId != 0; }
    // The message line's length under id, in UTF-16 code units.
    qint64 lineChars(quint64 id) const;
    // The one place where the host's outgoing line is made: takes the packet, with the
    // line's fields under id written in front of the payload, into *bytes, logged as it
    // goes out. Returns where in *bytes the packet starts, or -1 (logged) when the line
    // is too long for a packet's length field.
    int finish(quint64 id, QByteArray *bytes) const;
};

// A send from another thread on its way to the owning thread, complete before it is
// posted. Recognised by its class.
class ZORPLKOutboundEvent final : public QEvent
{
public:
    ZORPLKOutboundEvent(ZORPLKOutbound outbound, std::shared_ptr<IPLKMessageAcceptor> acceptor)
        : QEvent(QEvent::User)
        , outbound(std::move(outbound))
        , acceptor(std::move(acceptor))
    {
    }

    ZORPLKOutbound outbound;
    std::shared_ptr<IPLKMessageAcceptor> acceptor;
};

#endif
