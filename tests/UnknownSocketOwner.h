// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef UNKNOWNSOCKETOWNER_H
#define UNKNOWNSOCKETOWNER_H

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>

// Under Wine the system names no owner for any connection, and the library warns of
// the first peer it accepts without knowing its user. Tests that are not about that
// capture the warning instead of printing it: call this, from a test function, before
// the process's first connect. Other messages go on to the handler that was in place
// then. Does nothing where the owner is known.
inline void captureUnknownSocketOwnerWarning()
{
#ifdef _WIN32
    static std::atomic<QtMessageHandler> previous { nullptr };
    static std::atomic<bool> installed { false };
    if (installed.exchange(true))
        return;
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (type == QtWarningMsg && text.contains(QLatin1String("accepted PLK at "))
                && text.contains(QLatin1String("cannot be determined")))
                return;
            if (const QtMessageHandler next = previous.load())
                next(type, context, text);
            else
                std::fprintf(stderr, "%s\n", qPrintable(text));
        });
#endif
}

#endif
