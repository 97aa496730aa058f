// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef PLKPEER_FAULTS_FAULT_H
#define PLKPEER_FAULTS_FAULT_H

#include <QString>
#include <QStringList>

#include <optional>

namespace plkpeer {

// A fault that plk-peer applies to the bytes it forwards or sends, as given by
// --fault NAME[:key=value,...]. Which fields count depends on the kind; parse()
// fills only those and checks every value, so a fault is a plain value.
struct Fault
{
    enum class Kind {
        Latency, // every write held `ms` (plus or minus `jitter`); order is kept
        Bandwidth, // at most `kbps` kilobits a second
        Slice, // cut into writes of minBytes to maxBytes, gapMs apart
        SplitAt, // each packet cut once inside `part`, the rest gapMs later
        Stall, // forwarding stops for `ms` before a packet (once, after `after` lines)
        Close, // the link ends the orderly way after `after` bytes or lines
        Reset, // the same with a reset
        Corrupt, // one byte of `part` changed
        Garbage, // `bytes` stray bytes before a packet
        Duplicate, // a packet delivered twice
        DropLine, // a packet left out
        Late, // an answer to a pending request held `ms`, while other lines go on
    };
    // The parts of a packet, as the framing lays them out.
    enum class Part { Any, Marker, Length, Count, Body, Trailer };

    static constexpr int MaxMs = 3600000;
    static constexpr int MaxBytes = 1 << 20;

    Kind kind = Kind::Latency;
    QString text; // as given, for messages
    bool up = false; // host -> PLK
    bool down = true; // PLK -> host
    double probability = 1.0;
    bool anyCategory = true;
    int category = 0;

    int ms = 0; // Latency, Stall, Late
    int jitterMs = 0; // Latency
    int kbps = 0; // Bandwidth
    int minBytes = 0, maxBytes = 0; // Slice
    int gapMs = 0; // Slice, SplitAt
    qint64 after = -1; // Stall: lines; Close, Reset: bytes or lines (-1: not given)
    bool afterLines = true; // Close, Reset: `after` counts lines, not bytes
    Part part = Part::Any; // SplitAt, Corrupt
    int bytes = 0; // Garbage

    // The fault of one --fault FAULT, or nothing with a message that names the FAULT.
    static std::optional<Fault> parse(const QString &text, QString *error);
    static QString kindName(Kind kind);
    static QString partName(Part part);
    static QStringList kindNames();

    // Faults that look at packets (the others act on the stream of bytes).
    bool touchesPackets() const;
    // Faults that end the link, drawn once per connection.
    bool endsLink() const { return kind == Kind::Close || kind == Kind::Reset; }
};

// The pseudo-random numbers of the faults: a fixed algorithm (splitmix64), so that one
// seed gives the same draws on every platform and standard library.
class Random
{
public:
    explicit Random(quint64 seed = 0)
        : m_state(seed)
    {
    }

    quint64 next();
    // A number from low to high, both included.
    qint64 between(qint64 low, qint64 high);
    // True with the probability p.
    bool chance(double p);
    // A seed of its own for one user of a common seed.
    static quint64 derive(quint64 seed, quint64 a, quint64 b = 0, quint64 c = 0);

private:
    quint64 m_state;
};

} // namespace plkpeer

#endif
