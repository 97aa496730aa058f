#ifndef ZORPEERSOCKETRESET_H
#define ZORPEERSOCKETRESET_H

class QAbstractSocket;

// Ends a connection with a reset instead of the orderly close: a linger time of 0,
// then the socket is closed, so the peer's next read fails with "connection reset",
// as when a process dies in the middle of a conversation. The bytes already written
// are sent first. QAbstractSocket has no option for it; the native one is the same on
// POSIX and on Winsock.
void zorResetConnection(QAbstractSocket &socket);

#endif
