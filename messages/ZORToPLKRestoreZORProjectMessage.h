#ifndef ZORTOPLKRESTOREZORPROJECTMESSAGE_H
#define ZORTOPLKRESTOREZORPROJECTMESSAGE_H

#include "ZORToPLKMessage.h"

// Result of restoring a project: code and text.
// Payload: code;text.
class ZOR4SOCKET_EXPORT ZORToPLKRestoreZORProjectMessage : public ZORToPLKMessage
{
public:
    ZORToPLKRestoreZORProjectMessage(EnPLKMsgErrorCode code, const QString &text);
    ~ZORToPLKRestoreZORProjectMessage() override;
};

#endif
