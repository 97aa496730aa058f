#ifndef ZORTOPLKPROPERTYSYNCRESULTMESSAGE_H
#define ZORTOPLKPROPERTYSYNCRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

// Result of synchronising properties, as text.
// Payload: the text.
class ZOR4SOCKET_EXPORT ZORToPLKPropertySyncResultMessage : public ZORToPLKMessage
{
public:
    explicit ZORToPLKPropertySyncResultMessage(const QString &text);
    ~ZORToPLKPropertySyncResultMessage() override;
};

#endif
