// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef PLKPEER_FAULTS_FAULTSTREAM_H
#define PLKPEER_FAULTS_FAULTSTREAM_H

#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"
#include "faults/Fault.h"
#include "Printer.h"

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QVector>

#include <deque>
#include <functional>

namespace plkpeer {

// One direction's bytes on their way out, with faults applied. The bytes are cut
// at packet boundaries by a decoder of their own (what does not make a packet passes
// as it came, touched only by the faults of the stream), each fault is drawn from a
// random sequence of its own, seeded from the seed, the connection and the fault, and
// each applied fault is shown. What the faults hold back (latency, bandwidth, stalls,
// late answers) waits here, counted by heldBytes() for the sender's high-water mark.
class FaultStream : public QObject
{
    Q_OBJECT
public:
    using Direction = Printer::Direction;
    using Writer = std::function<void(const QByteArray &)>;
    // The link ends, the orderly way or with a reset.
    using LinkEnder = std::function<void(bool reset)>;
    // Told of every applied fault: its kind and the line it touched (null for bytes
    // that are not a packet).
    using Observer = std::function<void(Fault::Kind, const QString &line)>;

    FaultStream(Direction direction, Printer &printer, QObject *parent = nullptr);

    // The faults that name this direction are kept; they apply from the next begin().
    void setFaults(const QVector<Fault> &faults);
    bool isEmpty() const { return m_next.isEmpty(); }
    void setSeed(quint64 seed) { m_seed = seed; }
    void setWriter(Writer writer) { m_writer = std::move(writer); }
    void setLinkEnder(LinkEnder ender) { m_ender = std::move(ender); }
    void setObserver(Observer observer) { m_observer = std::move(observer); }

    // No fault applies to the bytes pushed from now on, until the next begin(); those
    // held go out as drawn.
    void calm() { m_active.clear(); }
    // A new connection: nothing held, counts and draws start again.
    void begin(quint64 connection);
    // What the sender wrote, in order.
    void push(const QByteArray &bytes);
    // The sender has ended: its unfinished bytes go out as they are.
    void finish();
    // The connection is gone: whatever is held is dropped.
    void stop();
    // A line of the receiving side, whose requests a late answer answers.
    void receiverLine(const ZORPLKMessageLine &line);

    qint64 heldBytes() const { return m_pending.size() + m_queued + m_lateBytes; }
    bool linkEnded() const { return m_ended; }
    bool finishing() const { return m_finishing; }
    const QMap<QString, int> &counts() const { return m_counts; }

Q_SIGNALS:
    // Nothing is held any more (after finish(), the sender's last bytes are out).
    void drained();

private:
    struct Piece
    {
        QByteArray bytes;
        qint64 due = 0;
        int end = 0; // 0: bytes; 1: close the link; 2: reset it
    };
    struct Held
    {
        QByteArray bytes;
        qint64 due = 0;
        int packet = 0;
        QString line;
    };
    struct Active
    {
        Fault fault;
        Random random;
        bool armed = true; // Close, Reset, a Stall with after=: drawn once per connection
        qint64 counted = 0; // Close, Reset, Stall: bytes or lines seen so far
    };

    void onStray(int bytes);
    void onPacket(const QByteArray &packet, const QString &line);
    bool applies(Active &active, const std::optional<ZORPLKMessageLine> &parsed);
    void sendSegment(QByteArray bytes, int packet, const std::optional<ZORPLKMessageLine> &parsed,
        const QString &line, const QList<int> &cuts = {}, int cutGapMs = 0);
    void enqueue(const QByteArray &bytes, qint64 due, int end = 0);
    void endLink(Active &active, int packet);
    void flushDue();
    void schedule();
    void report(const Fault &fault, int packet, const QString &detail, const QString &line);
    qint64 now() const { return m_clock.elapsed(); }
    bool isAnswer(const ZORPLKMessageLine &line) const;

    Direction m_direction;
    Printer &m_printer;
    QVector<Fault> m_next;
    QVector<Active> m_active;
    quint64 m_seed = 0;
    Writer m_writer;
    LinkEnder m_ender;
    Observer m_observer;

    ZORPLKPacketCodec m_codec;
    QByteArray m_pending; // the bytes the codec holds, as they came
    bool m_finishing = false;
    bool m_ended = false; // a fault ended the link: nothing more goes out
    quint64 m_generation = 0; // counts begin() and stop(), for calls that outlive them
    int m_packets = 0;
    QSet<quint64> m_requests; // ids of the receiver's requests not answered yet

    std::deque<Piece> m_queue;
    qint64 m_queued = 0;
    qint64 m_freeAt = 0; // the earliest time of the next write, which keeps order
    std::deque<Held> m_late;
    qint64 m_lateBytes = 0;
    QElapsedTimer m_clock;
    QTimer m_timer;
    QMap<QString, int> m_counts;
};

} // namespace plkpeer

#endif
