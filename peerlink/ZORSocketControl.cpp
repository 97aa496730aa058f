// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORSocketControl_p.h"

#include "ZORLogging.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <mstcpip.h>
// Windows 8's control, as the SDK's mstcpip.h declares it, for headers that predate it.
#ifndef SIO_TCP_INITIAL_RTO
#define SIO_TCP_INITIAL_RTO _WSAIOW(IOC_VENDOR, 17)
#define TCP_INITIAL_RTO_UNSPECIFIED_RTT ((USHORT)-1)
#define TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS ((UCHAR)-2)
typedef struct _TCP_INITIAL_RTO_PARAMETERS
{
    USHORT Rtt;
    UCHAR MaxSynRetransmissions;
} TCP_INITIAL_RTO_PARAMETERS;
#endif
#endif

void ZORSocketControl::failRefusedConnectsAtOnce(QTcpSocket &socket)
{
#ifdef Q_OS_WIN
    // Without a proxy of its own, the bind asks the application's proxy settings (a
    // connect to 127.0.0.1 does not), whose first query costs 20 ms and more under Wine.
    // The link to PLK on 127.0.0.1 goes through no proxy in either case.
    socket.setProxy(QNetworkProxy::NoProxy);
    if (!socket.bind(QHostAddress(QHostAddress::LocalHost), 0)) {
        ZOR4_DEBUG(zor4Link).noquote()
            << "no bound socket before connecting:" << socket.errorString();
        return;
    }
    TCP_INITIAL_RTO_PARAMETERS parameters {};
    parameters.Rtt = TCP_INITIAL_RTO_UNSPECIFIED_RTT;
    parameters.MaxSynRetransmissions = TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS;
    DWORD returned = 0;
    if (WSAIoctl(SOCKET(socket.socketDescriptor()), SIO_TCP_INITIAL_RTO, &parameters,
            sizeof parameters, nullptr, 0, &returned, nullptr, nullptr)
        != 0)
        ZOR4_DEBUG(zor4Link, "SYN retransmissions stay on (WSAIoctl error %d)", WSAGetLastError());
#else
    Q_UNUSED(socket)
#endif
}
