#ifndef ZORTOPLKMAINWINDOWLOCKMESSAGE_H
#define ZORTOPLKMAINWINDOWLOCKMESSAGE_H

#include "ZORToPLKMessage.h"

// Whether the host's main window is locked.
// Payload: "1" or "0".
class ZOR4SOCKET_EXPORT ZORToPLKMainWindowLockMessage : public ZORToPLKMessage
{
public:
    explicit ZORToPLKMainWindowLockMessage(bool flag);
    ~ZORToPLKMainWindowLockMessage() override;
};

#endif
