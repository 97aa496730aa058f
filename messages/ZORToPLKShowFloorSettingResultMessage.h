#ifndef ZORTOPLKSHOWFLOORSETTINGRESULTMESSAGE_H
#define ZORTOPLKSHOWFLOORSETTINGRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

// Result of showing the floor settings: code and text.
// Payload: code;text.
class ZOR4SOCKET_EXPORT ZORToPLKShowFloorSettingResultMessage : public ZORToPLKMessage
{
public:
    ZORToPLKShowFloorSettingResultMessage(EnPLKMsgErrorCode code, const QString &text);
    ~ZORToPLKShowFloorSettingResultMessage() override;
};

#endif
