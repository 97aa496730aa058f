#ifndef ZORTOPLKPBTCALCRESULTMESSAGE_H
#define ZORTOPLKPBTCALCRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

// Result of a PBT calculation: code and two texts.
// Payload: code;text1;text2.
class ZOR4SOCKET_EXPORT ZORToPLKPBTCalcResultMessage : public ZORToPLKMessage
{
public:
    ZORToPLKPBTCalcResultMessage(
            EnPLKMsgErrorCode code, const QString &text1, const QString &text2);
    ~ZORToPLKPBTCalcResultMessage() override;
};

#endif
