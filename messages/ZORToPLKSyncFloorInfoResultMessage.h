#ifndef ZORTOPLKSYNCFLOORINFORESULTMESSAGE_H
#define ZORTOPLKSYNCFLOORINFORESULTMESSAGE_H

#include "ZORToPLKMessage.h"

// Result of synchronising floor data: code and text.
// Payload: code;text.
class ZOR4SOCKET_EXPORT ZORToPLKSyncFloorInfoResultMessage : public ZORToPLKMessage
{
public:
    ZORToPLKSyncFloorInfoResultMessage(EnPLKMsgErrorCode code, const QString &text);
    ~ZORToPLKSyncFloorInfoResultMessage() override;
};

#endif
