#ifndef IPLKMESSAGERESPONSER_H
#define IPLKMESSAGERESPONSER_H

#include "zor4socket_export.h"

#include <QtGlobal>

// The base of host objects that answer a request of PLK: it keeps the id of that
// request, which the answer must carry (set it with ZORToPLKMessage::SetMessageId and
// send the answer without an acceptor). The library never calls SendResponse().
class ZOR4SOCKET_EXPORT IPLKMessageResponser
{
public:
    explicit IPLKMessageResponser(quint64 requestId);
    IPLKMessageResponser(const IPLKMessageResponser &) = default;
    IPLKMessageResponser &operator=(const IPLKMessageResponser &) = default;
    virtual ~IPLKMessageResponser();

    virtual void SendResponse() = 0;

protected:
    quint64 RequestId() const { return m_requestId; }

private:
    quint64 m_requestId;
};

#endif
