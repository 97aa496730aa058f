// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZOROwningThread.h"

#include <QDebug>

void ZOROwningThread::warnRefused(const char *call, const QObject *owner)
{
    // In the manner of Qt's own warnings for an object used from a wrong thread.
    qWarning().nospace() << call << ": called from another thread and ignored (owning thread is "
                         << owner->thread() << ", current thread is " << QThread::currentThread()
                         << ")";
}
