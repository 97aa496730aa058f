#ifndef ZORTOPLKSELECTIONRESULTMESSAGE_H
#define ZORTOPLKSELECTIONRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

// Whether a selection that PLK asked for was made.
// Payload: "1" or "0".
class ZOR4SOCKET_EXPORT ZORToPLKSelectionResultMessage : public ZORToPLKMessage
{
public:
    explicit ZORToPLKSelectionResultMessage(bool flag);
    ~ZORToPLKSelectionResultMessage() override;
};

#endif
