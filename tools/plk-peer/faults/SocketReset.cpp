// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "faults/SocketReset.h"

#include <QAbstractSocket>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace plkpeer {

void resetConnection(QAbstractSocket &socket)
{
    // What was written goes out first: the reset ends the link after those bytes.
    socket.flush();
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(1000)) { }
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor != -1) {
        linger off {};
        off.l_onoff = 1;
        off.l_linger = 0;
#ifdef _WIN32
        ::setsockopt(SOCKET(descriptor), SOL_SOCKET, SO_LINGER,
            reinterpret_cast<const char *>(&off), sizeof off);
#else
        ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &off, sizeof off);
#endif
    }
    socket.abort();
}

} // namespace plkpeer
