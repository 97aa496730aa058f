// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "LinkLog.h"

#include <QLoggingCategory>
#include <QMutex>

namespace {

// Collects messages whose category starts with zor4. while a LinkLog lives, and hands the others
// to the handler that was installed before. The handler is a plain function, so its state is
// file-wide and only one LinkLog may live at a time. The mutex guards the list, since several
// threads may log at once.
QMutex mutex;
QStringList captured;
QtMessageHandler previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrncmp(context.category, "zor4.", 5) == 0) {
        const QMutexLocker lock(&mutex);
        captured << message;
        return;
    }
    previous(type, context, message);
}

} // namespace

LinkLog::LinkLog()
{
    {
        const QMutexLocker lock(&mutex);
        captured.clear();
    }
    QLoggingCategory::setFilterRules(QStringLiteral("zor4.link.debug=true"));
    previous = qInstallMessageHandler(capture);
}

LinkLog::~LinkLog()
{
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
}

QStringList LinkLog::messages() const
{
    const QMutexLocker lock(&mutex);
    return captured;
}

QString LinkLog::find(const QString &text) const
{
    for (const QString &message : messages())
        if (message.contains(text))
            return message;
    return QString();
}
