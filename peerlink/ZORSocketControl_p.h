// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORSOCKETCONTROL_P_H
#define ZORSOCKETCONTROL_P_H

class QTcpSocket;

// What the link asks of the operating system's sockets beyond what Qt offers: each
// platform's controls in one place, beside the socket owner lookups; nothing where a
// platform needs none.
class ZORSocketControl
{
public:
    // Windows answers the refusal of a loopback connect by sending its SYN again, by
    // default for about two seconds. Without SYN retransmissions (Windows 8 and later)
    // a refusal fails the attempt at once. The control must reach the socket before it
    // connects, so the socket is bound here first; elsewhere nothing is done.
    static void failRefusedConnectsAtOnce(QTcpSocket &socket);
};

#endif
