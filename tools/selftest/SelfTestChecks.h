// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef SELFTESTCHECKS_H
#define SELFTESTCHECKS_H

#include "SelfTestReport.h"

#include "ZORSocketOwner.h"

#include <QString>

// What the self-test checks on the machine it runs on, each adding its lines to the
// report: the library's connects to 127.0.0.1 and its peer check, through the library
// itself where a host would use it, and the operating system's lookup of a
// connection's owner where the check depends on it.
class SelfTestChecks
{
public:
    SelfTestChecks(SelfTestReport &report, QString plkPeerPath);

    // A connect to a port nothing listens on fails at once, as Refused: on Windows,
    // only when the library's initial-RTO control took (no SYN sent again).
    void refusedConnect();
    // connectToPLK() returns before the connection is made; the link comes up later.
    void nonBlockingConnect();
    // A plk-peer of this user, started here: its end of the connection is found to be
    // its own process, of this user.
    void sameUserPlk();
    // A PLK the user arranged on PORT (0: not arranged): its owner as the system names
    // it must have the status EXPECTED.
    void arrangedPlk(const QString &check, quint16 port, ZORSocketOwner::Status expected,
        const QString &howToArrange);

private:
    SelfTestReport &m_report;
    QString m_plkPeerPath;
};

#endif
