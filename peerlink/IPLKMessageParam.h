#ifndef IPLKMESSAGEPARAM_H
#define IPLKMESSAGEPARAM_H

#include "zor4socket_export.h"

// What a creator may hand to the acceptor it makes. The chat client's own
// dispatch passes none.
class ZOR4SOCKET_EXPORT IPLKMessageParam
{
public:
    IPLKMessageParam() = default;
    IPLKMessageParam(const IPLKMessageParam &) = default;
    IPLKMessageParam &operator=(const IPLKMessageParam &) = default;
    virtual ~IPLKMessageParam();
};

#endif
