#ifndef ZORTOPLKGATHERCALCPROGRESSMESSAGE_H
#define ZORTOPLKGATHERCALCPROGRESSMESSAGE_H

#include "ZORToPLKMessage.h"

// The progress of a gather calculation, one item at a time. Each operation replaces
// the whole payload and leaves category and id alone, so one message can be sent
// again after each operation: the link reads the payload when it sends.
// Payload: empty when new, then "ProgressInfo;text", "ProgressPos;n",
// "ProgressRange;n" or "ProgressState;n".
class ZOR4SOCKET_EXPORT ZORToPLKGatherCalcProgressMessage : public ZORToPLKMessage
{
public:
    ZORToPLKGatherCalcProgressMessage();
    ~ZORToPLKGatherCalcProgressMessage() override;

    // The text up to its first U+0000, however long it is.
    void initProgressInfo(const QString &text);
    void initProgressPos(int pos);
    void initProgressRange(int range);
    void initProgressState(int state);
};

#endif
