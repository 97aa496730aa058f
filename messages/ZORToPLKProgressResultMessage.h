#ifndef ZORTOPLKPROGRESSRESULTMESSAGE_H
#define ZORTOPLKPROGRESSRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

// Result of an operation that reported progress, as text.
// Payload: the text.
class ZOR4SOCKET_EXPORT ZORToPLKProgressResultMessage : public ZORToPLKMessage
{
public:
    explicit ZORToPLKProgressResultMessage(const QString &text);
    ~ZORToPLKProgressResultMessage() override;
};

#endif
