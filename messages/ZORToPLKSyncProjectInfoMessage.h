#ifndef ZORTOPLKSYNCPROJECTINFOMESSAGE_H
#define ZORTOPLKSYNCPROJECTINFOMESSAGE_H

#include "ZORToPLKMessage.h"

// Project data for PLK: code and text.
// Payload: code;text.
class ZOR4SOCKET_EXPORT ZORToPLKSyncProjectInfoMessage : public ZORToPLKMessage
{
public:
    ZORToPLKSyncProjectInfoMessage(EnPLKMsgErrorCode code, const QString &text);
    ~ZORToPLKSyncProjectInfoMessage() override;
};

#endif
