#ifndef ZORTOPLKPROPERTYCREATERESULTMESSAGE_H
#define ZORTOPLKPROPERTYCREATERESULTMESSAGE_H

#include "ZORToPLKMessage.h"

// Result of creating properties, as text.
// Payload: the text.
class ZOR4SOCKET_EXPORT ZORToPLKPropertyCreateResultMessage : public ZORToPLKMessage
{
public:
    explicit ZORToPLKPropertyCreateResultMessage(const QString &text);
    ~ZORToPLKPropertyCreateResultMessage() override;
};

#endif
