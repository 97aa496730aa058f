// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef WARNINGCATCHER_H
#define WARNINGCATCHER_H

#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <mutex>

// Collects the warnings printed on any thread while it exists; everything else goes
// on to the handler that was installed before. One at a time.
class WarningCatcher
{
public:
    WarningCatcher()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&WarningCatcher::handle);
    }
    ~WarningCatcher()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    WarningCatcher(const WarningCatcher &) = delete;
    WarningCatcher &operator=(const WarningCatcher &) = delete;

    QStringList warnings() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_warnings;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        WarningCatcher *self = s_current.load();
        if (!self) {
            // A handler installed while this one was current calls it after it is gone.
            std::fprintf(stderr, "%s\n", qPrintable(text));
            return;
        }
        if (type == QtWarningMsg) {
            const std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_warnings << text;
        } else if (self->m_previous) {
            self->m_previous(type, context, text);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(text));
        }
    }

    // std::mutex rather than QMutex: ThreadSanitizer sees into it.
    static inline std::atomic<WarningCatcher *> s_current { nullptr };
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_warnings;
};

#endif
