// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef PLKPEER_PROXY_RECORDER_H
#define PLKPEER_PROXY_RECORDER_H

#include "ZORPLKPacketCodec.h"
#include "Printer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QQueue>
#include <QSet>
#include <QString>

namespace plkpeer {

// Writes what passes through the proxy as a scenario that plays PLK's side of it:
// an expect for each host line, a request, notify or reply for each PLK line, raw
// steps for PLK's bytes that did not decode, and the final disconnect step. PLK's
// answers are tied to the host request they answer (a reply to the last expect, or
// expect ... as=LABEL and reply-to LABEL), not to the id, which a host may number
// differently next time.
// Each step is written and flushed as it happens, so a crash leaves what was seen.
class Recorder
{
public:
    using Direction = Printer::Direction;

    // Host requests remembered for PLK's answers; the oldest are forgotten past this.
    static constexpr int MaxOpenRequests = 100000;
    static constexpr int RawBytesPerStep = 4096;
    static constexpr int DefaultWithinMs = 5000;

    Recorder() = default;

    bool open(const QString &path, QString *error);
    // With timing, PLK's pauses before its lines become wait steps.
    void setTiming(bool timing) { m_timing = timing; }
    void setDescription(const QString &text) { m_description = text; }

    void hostConnected(const QString &peer);
    void plkUnavailable(quint16 plkPort, const QString &reason);
    // The bytes a side sent, as they came; lines and drops follow for the same bytes.
    void bytes(Direction direction, const QByteArray &bytes);
    void line(Direction direction, const QString &line, const QByteArray &packet);
    void dropped(Direction direction, int bytes, ZORPLKPacketCodec::Drop reason);
    void sessionEnded(bool hostClosedFirst);

    // Scenario text, for one line of a script: exposed for the tests.
    static bool isPlainPayload(const QString &payload);
    static QString exactPattern(const QString &text);
    static QString rawStep(const QByteArray &bytes);
    static QString packetItem(const QString &line);

private:
    struct Request
    {
        int category = 0;
        QString name;
    };

    void write(const QString &text);
    void comment(const QString &text);
    void hostLine(const QString &line);
    void plkLine(const QString &line, const QByteArray &packet);
    void writeRaw(const QByteArray &bytes);
    QByteArray takePlkBytes(int count);
    void markUnfinishedPlkBytes();
    void clearUnfinishedMark();
    void pauseBeforePlk();
    int withinFor(qint64 gapMs) const;
    qint64 sinceLastEvent();

    QFile m_file;
    QString m_description;
    bool m_timing = false;
    QElapsedTimer m_clock;
    qint64 m_lastEventMs = 0;

    // PLK's bytes not yet accounted for by a line or a drop, for raw steps.
    QByteArray m_plkBytes;
    int m_plkPos = 0;
    // Where the steps of PLK's unfinished packet go if it never ends: the file's
    // position before the first host step recorded after its bytes, and what was
    // written from there on.
    qint64 m_unfinishedAt = -1;
    QByteArray m_sinceUnfinished;

    QHash<quint64, Request> m_openRequests; // host id -> its request
    QQueue<quint64> m_requestOrder;
    QSet<QString> m_labels; // given so far: the language takes each once
    bool m_lastExpectIsRequest = false; // what a plain `reply` answers on replay
    quint64 m_lastExpectId = 0;
    int m_sessions = 0;
};

} // namespace plkpeer

#endif
