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
        NotSent, // no answer can come: the line did not go out (no link, a line too long
                 // for a packet, or its bound connection ended), or it answered PLK
        LinkEnded, // the link it went out on ended before its answer came
    };

    explicit IPLKMessageAcceptor(IPLKMessageParam *param = nullptr);
    IPLKMessageAcceptor(const IPLKMessageAcceptor &) = default;
    IPLKMessageAcceptor &operator=(const IPLKMessageAcceptor &) = default;
    virtual ~IPLKMessageAcceptor();

    // id: the request id for an answer or a PLK request, 0 for a notification. Called
    // on the chat client's thread, also for an acceptor sent from another thread.
    virtual void Accept(const QString &payload, quint64 id) = 0;

    // A send with this acceptor is under way on the chat client's thread, its line
    // about to be written under id: Accept() or RequestLost() follows. id is 0 when
    // the message answers a request of PLK: no answer comes to that, and
    // RequestLost(NotSent, 0) follows at once. Does nothing unless overridden.
    virtual void RequestSent(quint64 id);
    // The request of that id will not be answered: its line did not go out (NotSent,
    // from inside the send), or the link it went out on ended first (LinkEnded, where
    // the link ended, before that ending's stopApp()). Told once per request. Called on
    // the chat client's thread, also for an acceptor sent from another thread. After
    // LinkEnded the client lets go of the acceptor; after NotSent it keeps it
    // registered until the link ends, as it keeps every acceptor, so that a line from
    // PLK with that id and flag "0" would still reach Accept(). Does nothing unless
    // overridden.
    virtual void RequestLost(LostReason reason, quint64 id);
    // A send from another thread has taken this acceptor (arrived false, called on that
    // thread) or has reached the chat client's thread (arrived true, there, just before
    // RequestSent()): for an acceptor that waits for its request meanwhile. Does nothing
    // unless overridden.
    virtual void RequestInTransit(bool arrived);
};

#endif
