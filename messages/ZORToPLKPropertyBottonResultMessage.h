#ifndef ZORTOPLKPROPERTYBOTTONRESULTMESSAGE_H
#define ZORTOPLKPROPERTYBOTTONRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

// Result of a property button, as text.
// Payload: the text.
class ZOR4SOCKET_EXPORT ZORToPLKPropertyBottonResultMessage : public ZORToPLKMessage
{
public:
    explicit ZORToPLKPropertyBottonResultMessage(const QString &text);
    ~ZORToPLKPropertyBottonResultMessage() override;
};

#endif
