#ifndef ZORPLKMESSAGEUTIL_H
#define ZORPLKMESSAGEUTIL_H

#include "zor4socket_export.h"

class QWidget;

// Reports the host's dialogs to PLK.
class ZOR4SOCKET_EXPORT ZORPLKMessageUtil
{
public:
    // Sends a ZORToPLKDialogShowedMessage without waiting for a reply. Nothing is sent
    // for a null widget (and no edition is queried) nor in the standard or the
    // professional edition. When the host option "PLKMsgId" holds a number, the message
    // answers PLK's request of that id; otherwise it goes out under a fresh id.
    // Any thread may call it, as ZORPLKChatClient::sendMessageToPLK: the widget, the
    // edition and the option are read on the calling thread (so a widget is to be
    // passed from the thread it belongs to), the line goes out from the link's thread.
    static void sendDialogShowed(const QWidget *widget, bool flag);
};

#endif
