// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "FaultyPLKProcess.h"

#include "../UnknownSocketOwner.h"

FaultyPLKProcess::FaultyPLKProcess(const QStringList &arguments)
{
    captureUnknownSocketOwnerWarning();
    // Only the peer's stderr goes straight through to the test's own; stdout stays readable here,
    // because the port arrives on it.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(ZOR4_FAULTY_PLK), arguments);
    if (!m_process.waitForStarted(10000))
        return;
    // The peer prints its port before it accepts anything.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) { }
    // If the peer printed nothing before exiting or timing out, the empty text converts to 0 and
    // isListening() stays false.
    m_port = quint16(m_process.readLine().trimmed().toUInt());
}

FaultyPLKProcess::~FaultyPLKProcess() { kill(); }

void FaultyPLKProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}
