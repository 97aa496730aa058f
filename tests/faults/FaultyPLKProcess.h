// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef FAULTYPLKPROCESS_H
#define FAULTYPLKPROCESS_H

#include <QProcess>
#include <QStringList>

// Runs the faulty PLK (FaultyPLK.cpp) in one of its modes and learns its port. The process
// is killed when this object goes, unless it has ended already.
class FaultyPLKProcess
{
public:
    explicit FaultyPLKProcess(const QStringList &arguments);
    ~FaultyPLKProcess();

    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    // Lines the peer prints after its port, as they come.
    QProcess &process() { return m_process; }
    // QProcess::kill(): SIGKILL, or TerminateProcess on Windows; then waits until the
    // process is gone.
    void kill();

private:
    QProcess m_process;
    quint16 m_port = 0;
};

#endif
