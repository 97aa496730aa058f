// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORToPLKDialogShowedMessage.h"

#include "ZORPLKPayload_p.h"

#include <QDialog>

ZORToPLKDialogShowedMessage::ZORToPLKDialogShowedMessage(const QWidget *widget, bool flag)
{
    m_category = ZOR4_DialogShowed;
    if (!widget)
        return;
    const auto *dialog = qobject_cast<const QDialog *>(widget);
    const QString title = dialog ? dialog->windowTitle() : QString();
    // The title goes last and is never searched for place markers.
    setPayload(ZORPLKPayload::fields(
            { ZORPLKPayload::flag(flag), QString::number(quint64(widget->winId())), title }));
}

ZORToPLKDialogShowedMessage::~ZORToPLKDialogShowedMessage() = default;
