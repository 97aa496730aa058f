// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORTOPLKDIALOGSHOWEDMESSAGE_H
#define ZORTOPLKDIALOGSHOWEDMESSAGE_H

#include "ZORToPLKMessage.h"

class QWidget;

/// \brief Tells PLK that one of the host's windows is showing;
/// ZORPLKMessageUtil::sendDialogShowed() sends it.
///
/// Category ZOR4_DialogShowed (10005). Payload: flag;native window id in
/// decimal;title of a QDialog (empty for any other widget). Everything after the
/// second ; is the title.
///
/// A value type frozen on purpose, like every message: see ZORToPLKMessage.
class ZOR4SOCKET_EXPORT ZORToPLKDialogShowedMessage : public ZORToPLKMessage
{
public:
    /// \brief Builds the message from the widget's window id and title, read now.
    /// \param widget The window; not kept. Null gives an empty payload, the category
    ///        still the dialog-shown one.
    /// \param flag Written as 1 (true) or 0 (false).
    ZORToPLKDialogShowedMessage(const QWidget *widget, bool flag);
    ~ZORToPLKDialogShowedMessage() override;
};

#endif
