#ifndef IPLKMESSAGEACCEPTOR_H
#define IPLKMESSAGEACCEPTOR_H

#include "zor4socket_export.h"

#include <QtGlobal>

class IPLKMessageParam;
class QString;

// The receiver of one line from PLK: either the answer to a request of the host,
// or a line that a creator registered for its category was asked to handle.
class ZOR4SOCKET_EXPORT IPLKMessageAcceptor
{
public:
    explicit IPLKMessageAcceptor(IPLKMessageParam *param = nullptr);
    IPLKMessageAcceptor(const IPLKMessageAcceptor &) = default;
    IPLKMessageAcceptor &operator=(const IPLKMessageAcceptor &) = default;
    virtual ~IPLKMessageAcceptor();

    // id: the request id for an answer or a PLK request, 0 for a notification. Called
    // on the chat client's thread, also for an acceptor sent from another thread.
    virtual void Accept(const QString &payload, quint64 id) = 0;
};

#endif
