// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef PLKPEER_FAULTS_SOCKETRESET_H
#define PLKPEER_FAULTS_SOCKETRESET_H

class QAbstractSocket;

namespace plkpeer {

// Ends a connection with a reset instead of the orderly close: a linger time of 0,
// then the socket is closed, so the peer's next read fails with "connection reset",
// as when a process dies in the middle of a conversation. The bytes already written
// are sent first. QAbstractSocket has no option for it; the native one is the same on
// POSIX and on Winsock.
void resetConnection(QAbstractSocket &socket);

} // namespace plkpeer

#endif
