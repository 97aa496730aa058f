#ifndef PKSOCKETSENDTEXT_H
#define PKSOCKETSENDTEXT_H

#include "zor4socket_export.h"

#include <QString>

/// \brief The link's internal wiring; not for hosts.
namespace pk {

/// \brief One message line as it came out of a packet, handed from the link worker to
/// the chat client over a direct connection.
///
/// \warning Internal wiring, public only because the chat client's header names it:
/// not for hosts, and it may change without notice. Its layout, one string, is frozen
/// within a major version all the same, since the header is installed.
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
