#ifndef ZORTOPLKDOPROJECTMERGEMESSAGE_H
#define ZORTOPLKDOPROJECTMERGEMESSAGE_H

#include "ZORToPLKMessage.h"

// Asks PLK to merge a project; the text describes what to merge.
// Payload: the text.
class ZOR4SOCKET_EXPORT ZORToPLKDoProjectMergeMessage : public ZORToPLKMessage
{
public:
    explicit ZORToPLKDoProjectMergeMessage(const QString &text);
    ~ZORToPLKDoProjectMergeMessage() override;
};

#endif
