// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef PKSOCKETSENDTEXT_H
#define PKSOCKETSENDTEXT_H

#include "zor4socket_export.h"

#include <QString>

/// \brief Deprecated: what was once the link's internal wiring; not for hosts.
namespace pk {

/// \brief A line of text.
///
/// \deprecated Unused by the library after 1.0.0: the link hands its lines over without
/// it, and no interface of the library takes or returns one. It stays installed, under
/// this name and through ZORPLKChatClient.h, so that code naming it still compiles; it
/// may go with the next major version. Its layout, one string, is frozen until then.
class ZOR4SOCKET_EXPORT PkSocketSendText
{
public:
    /// \brief Builds an empty line.
    PkSocketSendText() = default;
    /// \brief Builds a line.
    /// \param text The line.
    explicit PkSocketSendText(const QString &text) : m_strText(text) { }

    /// \brief The line.
    /// \return The text given to the constructor.
    const QString &text() const { return m_strText; }

private:
    QString m_strText;
};

} // namespace pk

#endif
