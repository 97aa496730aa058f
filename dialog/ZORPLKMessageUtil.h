// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORPLKMESSAGEUTIL_H
#define ZORPLKMESSAGEUTIL_H

#include "zor4socket_export.h"

class QWidget;

/// \brief Reports the host's dialogs to PLK.
///
/// Static functions only: nothing is ever built of it, so it has no layout to keep.
class ZOR4SOCKET_EXPORT ZORPLKMessageUtil
{
public:
    /// \brief Sends a ZORToPLKDialogShowedMessage for \a widget and returns at once,
    /// without waiting for a reply.
    ///
    /// Nothing is sent for a null widget (and no edition is queried), nor in the
    /// standard edition (ZOREnvironmentUtil::IsZORStandardEnvironment(), asked first) or
    /// the professional one (IsZORProfessionalEnvironment(), asked only after the
    /// standard one said no). When the host option \c PLKMsgId holds a nonzero unsigned
    /// 64-bit number, the message answers PLK's request of that id (flag 1); otherwise
    /// it goes out under a fresh id (flag 0). While unconnected the line is dropped.
    ///
    /// Any thread may call it, as ZORPLKChatClient::sendMessageToPLK(): the widget, the
    /// edition and the option are read on the calling thread, so a widget is passed
    /// from the thread it belongs to; the line goes out from the link's thread.
    /// \param widget The window that is showing; not kept after the call.
    /// \param flag The message's first field, written as 1 (true) or 0 (false).
    static void sendDialogShowed(const QWidget *widget, bool flag);
};

#endif
