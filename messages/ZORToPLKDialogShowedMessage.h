#ifndef ZORTOPLKDIALOGSHOWEDMESSAGE_H
#define ZORTOPLKDIALOGSHOWEDMESSAGE_H

#include "ZORToPLKMessage.h"

class QWidget;

// Tells PLK that one of the host's windows is showing; ZORPLKMessageUtil sends it.
// Payload: flag;native window id in decimal;title of a QDialog (empty for any other
// widget). Everything after the second ";" is the title. Built without a widget, the
// payload is empty and the category is still the dialog-shown one.
class ZOR4SOCKET_EXPORT ZORToPLKDialogShowedMessage : public ZORToPLKMessage
{
public:
    ZORToPLKDialogShowedMessage(const QWidget *widget, bool flag);
    ~ZORToPLKDialogShowedMessage() override;
};

#endif
