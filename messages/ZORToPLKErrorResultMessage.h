#ifndef ZORTOPLKERRORRESULTMESSAGE_H
#define ZORTOPLKERRORRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

// An error report in free text.
// Payload: the text.
class ZOR4SOCKET_EXPORT ZORToPLKErrorResultMessage : public ZORToPLKMessage
{
public:
    explicit ZORToPLKErrorResultMessage(const QString &text);
    ~ZORToPLKErrorResultMessage() override;
};

#endif
