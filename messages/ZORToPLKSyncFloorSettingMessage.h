#ifndef ZORTOPLKSYNCFLOORSETTINGMESSAGE_H
#define ZORTOPLKSYNCFLOORSETTINGMESSAGE_H

#include "ZORToPLKMessage.h"

// Floor settings for PLK, as text.
// Payload: the text.
class ZOR4SOCKET_EXPORT ZORToPLKSyncFloorSettingMessage : public ZORToPLKMessage
{
public:
    explicit ZORToPLKSyncFloorSettingMessage(const QString &text);
    ~ZORToPLKSyncFloorSettingMessage() override;
};

#endif
