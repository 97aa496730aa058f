#ifndef ZORTOPLKGATHERCALCRESULTMESSAGE_H
#define ZORTOPLKGATHERCALCRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

// Result of a gather calculation: code and text.
// Payload: code;text.
class ZOR4SOCKET_EXPORT ZORToPLKGatherCalcResultMessage : public ZORToPLKMessage
{
public:
    ZORToPLKGatherCalcResultMessage(EnPLKMsgErrorCode code, const QString &text);
    ~ZORToPLKGatherCalcResultMessage() override;
};

#endif
