#ifndef ZORTOPLKIMPORTFULLDATARESULTMESSAGE_H
#define ZORTOPLKIMPORTFULLDATARESULTMESSAGE_H

#include "ZORToPLKMessage.h"

// Result of a full data import, as text.
// Payload: the text.
class ZOR4SOCKET_EXPORT ZORToPLKImportFullDataResultMessage : public ZORToPLKMessage
{
public:
    explicit ZORToPLKImportFullDataResultMessage(const QString &text);
    ~ZORToPLKImportFullDataResultMessage() override;
};

#endif
