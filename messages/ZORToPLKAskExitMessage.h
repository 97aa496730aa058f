#ifndef ZORTOPLKASKEXITMESSAGE_H
#define ZORTOPLKASKEXITMESSAGE_H

#include "ZORToPLKMessage.h"

// The host's exit notice to PLK, carrying one flag.
// Payload: "1" or "0".
class ZOR4SOCKET_EXPORT ZORToPLKAskExitMessage : public ZORToPLKMessage
{
public:
    explicit ZORToPLKAskExitMessage(bool flag);
    ~ZORToPLKAskExitMessage() override;
};

#endif
