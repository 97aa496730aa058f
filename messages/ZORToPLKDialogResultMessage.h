#ifndef ZORTOPLKDIALOGRESULTMESSAGE_H
#define ZORTOPLKDIALOGRESULTMESSAGE_H

#include "ZORToPLKMessage.h"

// How a dialog that PLK asked for was closed, as a flag.
// Payload: "1" or "0".
class ZOR4SOCKET_EXPORT ZORToPLKDialogResultMessage : public ZORToPLKMessage
{
public:
    explicit ZORToPLKDialogResultMessage(bool flag);
    ~ZORToPLKDialogResultMessage() override;
};

#endif
