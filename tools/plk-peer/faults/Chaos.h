// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef PLKPEER_FAULTS_CHAOS_H
#define PLKPEER_FAULTS_CHAOS_H

#include "ZORPLKMessageLine.h"
#include "faults/Fault.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QTimer>

namespace plkpeer {

class Printer;
class Server;

// The soak: plays a PLK that converses with a soak host for a given time, with faults
// drawn at random for each connection, and checks from PLK's side what can be checked:
// the host sends no malformed bytes, its ids keep increasing, it answers every request
// that reached it intact, its answers answer the right request, it comes back after
// the link ends, its acceptors get no answer of another request unless a fault changed
// one, and at the end it has handled every notification that reached it intact.
//
// The soak host's side, by category (README.md, "Faults"): PLK's 2 is a ping, answered
// "echo:" + payload with flag 1 under PLK's id and category 2; 5 a notification the
// host counts; 4 quit, answered by the host's report. The host's 1 is a request,
// answered "re:" + payload under its id; 3 a report: "wrong: ..." for an answer that
// was not its request's, "soak ..." at the end.
class Chaos : public QObject
{
    Q_OBJECT
public:
    enum Category { Ask = 1, Ping = 2, Report = 3, Quit = 4, Note = 5 };
    static constexpr int GraceMs = 3000; // what was sent this long before the link ended arrived
    static constexpr int ComeBackMs = 20000; // the host reconnects within this time
    static constexpr int QuitMs = 15000;

    Chaos(Server &server, Printer &printer, quint64 seed, int seconds, QObject *parent = nullptr);

    void start();

Q_SIGNALS:
    // 0 when the host passed every check, 1 otherwise.
    void finished(int status);

private:
    struct SentPing
    {
        QString payload;
        qint64 sentAt = 0;
        quint64 connection = 0;
        bool spoiled = false; // a fault changed or dropped it, or the link ended first
        bool unverifiable = false; // sent after a length was corrupted on its connection
        bool answered = false;
    };

    void drawFaults();
    void onConnected();
    void onDisconnected();
    void onLine(const ZORPLKMessageLine &line);
    void onFault(Fault::Kind kind, const QString &line);
    void tick();
    void sendLine(int category, bool flag, quint64 id, const QString &payload);
    void checkUnanswered(quint64 connection, qint64 endedAt);
    void hostFailure(const QString &what);
    void beginQuit();
    void end();
    QString text();

    Server &m_server;
    Printer &m_printer;
    quint64 m_seed;
    int m_seconds;
    Random m_random; // PLK's own lines and the faults of each connection
    Random m_answerRandom; // when PLK answers the host
    QElapsedTimer m_clock;
    QTimer m_tick;
    QTimer m_comeBack;
    QTimer m_duration;
    QTimer m_quitTimer;

    quint64 m_connection = 0;
    bool m_connected = false;
    bool m_quitting = false;
    bool m_ended = false;
    bool m_lengthSpoiled = false; // on this connection: later packets may be held
    bool m_bodySpoiled = false; // on this connection: answers to ids never sent may come
    quint64 m_nextPingId = 0;
    QMap<quint64, SentPing> m_pings;
    quint64 m_lastHostId = 0;
    int m_notesSent = 0;
    int m_notesSpoiled = 0;
    QList<QPair<qint64, quint64>> m_noteTimes; // unspoiled notes: sent at, connection
    int m_notesVerifiable = 0;
    qint64 m_linesToHost = 0;
    qint64 m_linesFromHost = 0;
    QMap<QString, int> m_faults;
    QStringList m_failures;
    int m_failureCount = 0;
    QString m_report; // the host's last report
};

} // namespace plkpeer

#endif
