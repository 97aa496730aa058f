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
    QString payload;
    bool bound = false; // to the connection below
    quint64 connectionId = 0;

    // The message's fields; its payload as Qt text, code unit for code unit.
    static ZORPLKOutbound of(const ZORToPLKMessage &message);
    static ZORPLKOutbound on(quint64 connectionId, const ZORToPLKMessage &message);

    bool answersPLK() const { return presetId != 0; }
    // The message line under id.
    QString line(quint64 id) const;
    // The one place where the host's outgoing line is made: the packet of the line
    // under id, logged as it goes out; empty (and logged) when the line is too long for
    // a packet's length field.
    QByteArray packet(quint64 id) const;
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
