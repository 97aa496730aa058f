// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef LINKLOG_H
#define LINKLOG_H

#include <QStringList>

// While it lives, the library's link log (zor4.link, debug included) goes into
// messages() instead of standard error: the self-test reads off it what the library
// did with a socket that the host cannot see, such as a control the system refused.
class LinkLog
{
public:
    LinkLog();
    ~LinkLog();
    LinkLog(const LinkLog &) = delete;
    LinkLog &operator=(const LinkLog &) = delete;

    QStringList messages() const;
    // The first message that contains TEXT, or an empty string.
    QString find(const QString &text) const;
};

#endif
