// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef PLKPEER_SCRIPT_SCRIPTRUNNER_H
#define PLKPEER_SCRIPT_SCRIPTRUNNER_H

#include "ZORPLKMessageLine.h"
#include "script/Step.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <optional>

namespace plkpeer {

class Printer;
class Server;

// Plays a scenario against the connected host, one step after another. Host lines
// are collected as they come, so an expect also finds a line that arrived before
// it started. Expectations are ordered: each takes the earliest matching line after
// the one the previous expect took, and lines passed over stay unmatched; the
// expects of an unordered group take their lines in any order among themselves. A
// scripted run ends at its first failure; an interactive one reports the failure
// and goes on with the next typed step.
class ScriptRunner : public QObject
{
    Q_OBJECT
public:
    ScriptRunner(Server &server, Printer &printer, QObject *parent = nullptr);

    void setInteractive(bool interactive) { m_interactive = interactive; }
    // How long a step that needs a host waits for one to connect.
    void setHostTimeout(int ms) { m_hostTimeoutMs = ms; }
    void setSteps(const QVector<Step> &steps) { m_steps = steps; }
    void appendStep(const Step &step);
    void start();

    static constexpr int MaxUnmatchedLines = 10000;

Q_SIGNALS:
    // Only for a scripted run: 0 when every step passed, 1 otherwise.
    void finished(int status);

private:
    enum class Waiting { Nothing, Host, Line, NoLine, Disconnect, Timer, Chunk, Down };

    void runNext();
    void runStep();
    void pass(const QString &note = {});
    void fail(const QString &reason);
    void wait(Waiting what, int ms);
    void onLine(const ZORPLKMessageLine &line);
    void onConnected();
    void onDisconnected();
    void onTimeout();
    bool matches(const ZORPLKMessageLine &line) const;
    static bool matches(const Step &step, const ZORPLKMessageLine &line);
    QVector<int> groupMatching(const Step &group) const;
    bool takeGroup();
    bool takeMatch();
    void sendPacket(const QString &line);
    void sendBytes(const QByteArray &bytes);
    void writeChunk();

    Server &m_server;
    Printer &m_printer;
    QVector<Step> m_steps;
    int m_index = -1; // the step that runs; -1 before start
    bool m_started = false;
    bool m_running = false; // a step is in progress
    bool m_interactive = false;
    int m_hostTimeoutMs = 30000;
    Waiting m_waiting = Waiting::Nothing;
    QTimer m_timer;
    QList<ZORPLKMessageLine> m_unmatched;
    std::optional<ZORPLKMessageLine> m_lastMatched; // what `reply` answers
    QHash<QString, ZORPLKMessageLine> m_labelled; // what `reply-to` answers, by label
    int m_splitChunk = 0; // from a split step, for the next sending step
    int m_splitGapMs = 0;
    QByteArray m_chunkBytes;
    int m_chunkPos = 0;
    int m_chunkSize = 0;
    int m_chunkGapMs = 0;
};

} // namespace plkpeer

#endif
