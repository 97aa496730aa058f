#ifndef PKSOCKETSENDTEXT_H
#define PKSOCKETSENDTEXT_H

#include "zor4socket_export.h"

#include <QString>

namespace pk {

// One message line as it came out of a packet, handed from the link worker to
// the chat client over a direct connection. Internal wiring, public only because the
// chat client's header names it: not for hosts.
class ZOR4SOCKET_EXPORT PkSocketSendText
{
public:
    PkSocketSendText() = default;
    explicit PkSocketSendText(const QString &text) : m_strText(text) { }

    const QString &text() const { return m_strText; }

private:
    QString m_strText;
};

} // namespace pk

#endif
