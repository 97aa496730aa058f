#ifndef ZORTOPLKSYNCFLOORINFOMESSAGE_H
#define ZORTOPLKSYNCFLOORINFOMESSAGE_H

#include "ZORToPLKMessage.h"

// Floor data for PLK: a number and a text.
// Payload: number;text.
class ZOR4SOCKET_EXPORT ZORToPLKSyncFloorInfoMessage : public ZORToPLKMessage
{
public:
    ZORToPLKSyncFloorInfoMessage(int number, const QString &text);
    ~ZORToPLKSyncFloorInfoMessage() override;
};

#endif
