#ifndef ZORTOPLKOPENRVNFILERESULTMESSAGE_H
#define ZORTOPLKOPENRVNFILERESULTMESSAGE_H

#include "ZORToPLKMessage.h"

// Result of opening a file, as text.
// Payload: the text.
class ZOR4SOCKET_EXPORT ZORToPLKOpenRVNFileResultMessage : public ZORToPLKMessage
{
public:
    explicit ZORToPLKOpenRVNFileResultMessage(const QString &text);
    ~ZORToPLKOpenRVNFileResultMessage() override;
};

#endif
