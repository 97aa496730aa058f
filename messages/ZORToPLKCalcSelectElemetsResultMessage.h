#ifndef ZORTOPLKCALCSELECTELEMETSRESULTMESSAGE_H
#define ZORTOPLKCALCSELECTELEMETSRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

// Result of a calculation over the selected elements: code and text.
// Payload: code;text.
class ZOR4SOCKET_EXPORT ZORToPLKCalcSelectElemetsResultMessage : public ZORToPLKMessage
{
public:
    ZORToPLKCalcSelectElemetsResultMessage(EnPLKMsgErrorCode code, const QString &text);
    ~ZORToPLKCalcSelectElemetsResultMessage() override;
};

#endif
