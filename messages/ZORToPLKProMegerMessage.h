#ifndef ZORTOPLKPROMEGERMESSAGE_H
#define ZORTOPLKPROMEGERMESSAGE_H

#include "ZORToPLKMessage.h"

// Two flags about a project merge.
// Payload: flag1;flag2.
class ZOR4SOCKET_EXPORT ZORToPLKProMegerMessage : public ZORToPLKMessage
{
public:
    ZORToPLKProMegerMessage(bool flag1, bool flag2);
    ~ZORToPLKProMegerMessage() override;
};

#endif
