#ifndef IPLKMESSAGEACCEPTOR_H
#define IPLKMESSAGEACCEPTOR_H

#include "zor4socket_export.h"

#include <QtGlobal>

class IPLKMessageParam;
class QString;

// The receiver of one line from PLK: either the answer to a request of the host,
// or a line that a creator registered for its category was asked to handle.
//
// An acceptor given with a request also hears when no answer can come: RequestLost()
// is called in place of Accept().
class ZOR4SOCKET_EXPORT IPLKMessageAcceptor
{
public:
    // Why a request of the host will get no answer, as RequestLost() tells it. More
    // reasons may be added; treat any other as a lost request too.
    enum class LostReason {
        NotSent, // the line did not go out: no link, a line too long for a packet, or
                 // the connection it was bound to has ended
        LinkEnded, // the link it went out on ended before its answer came
    };

    explicit IPLKMessageAcceptor(IPLKMessageParam *param = nullptr);
    IPLKMessageAcceptor(const IPLKMessageAcceptor &) = default;
    IPLKMessageAcceptor &operator=(const IPLKMessageAcceptor &) = default;
    virtual ~IPLKMessageAcceptor();

    // id: the request id for an answer or a PLK request, 0 for a notification. Called
    // on the chat client's thread, also for an acceptor sent from another thread.
    virtual void Accept(const QString &payload, quint64 id) = 0;

    // The client has registered this acceptor for the answer to its request of that id,
    // just before the line is written: Accept() or RequestLost() follows. Called
    // on the chat client's thread. Does nothing unless overridden.
    virtual void RequestRegistered(quint64 id);
    // The request of that id will not be answered: its line did not go out (NotSent,
    // from inside the send), or the link it went out on ended first (LinkEnded, where
    // the link ended, before that ending's stopApp()). Told once per request. Called on
    // the chat client's thread, also for an acceptor sent from another thread. After
    // LinkEnded the client lets go of the acceptor; after NotSent it keeps it
    // registered until the link ends, as it keeps every acceptor, so that a line from
    // PLK with that id and flag "0" would still reach Accept(). Does nothing unless
    // overridden.
    virtual void RequestLost(LostReason reason, quint64 id);
};

#endif
