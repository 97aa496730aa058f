#ifndef ZORTOPLKSYNCFLOORSETTINGRESULTMESSAGE_H
#define ZORTOPLKSYNCFLOORSETTINGRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

// Result of synchronising floor settings, as text.
// Payload: the text.
class ZOR4SOCKET_EXPORT ZORToPLKSyncFloorSettingResultMessage : public ZORToPLKMessage
{
public:
    explicit ZORToPLKSyncFloorSettingResultMessage(const QString &text);
    ~ZORToPLKSyncFloorSettingResultMessage() override;
};

#endif
