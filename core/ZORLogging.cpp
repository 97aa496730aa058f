// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORLogging.h"

// Logs input lost on the link without letting a burst fill the log. noteAt() adds each drop to its
// reason's tally, then either reports it through tell() or leaves it counted and arms one timer
// shared by the reasons. When the timer fires, tellDueAt() reports the tallies whose interval is
// over, and arm() sets the timer for the earliest one left. m_armedDueMs mirrors the timer's
// state, -1 meaning that nothing is waited for.
Q_LOGGING_CATEGORY(zor4Link, "zor4.link", QtWarningMsg)
Q_LOGGING_CATEGORY(zor4Commands, "zor4.commands", QtWarningMsg)

namespace zor4log {

namespace {

    constexpr int PreviewChars = 64;

} // namespace

QString payloadPreview(QStringView payload)
{
    QString text = QStringLiteral("%1 chars \"").arg(payload.size());
    text += escapedText(payload.left(PreviewChars));
    text += payload.size() > PreviewChars ? QLatin1String("\"...") : QLatin1String("\"");
    return text;
}

const char *DropLog::reasonText(Reason reason)
{
    switch (reason) {
    case StrayBytes:
        return "bytes outside a packet";
    case BadHeader:
        return "start marker without a length";
    case BadTrailer:
        return "packet without its end marker";
    case MalformedLine:
        return "line without four fields";
    case NoHandler:
        return "line without a handler";
    case OldLink:
        return "line of a replaced connection";
    case ReasonCount:
        break;
    }
    return "?";
}

bool DropLog::dropsPackets(Reason reason) { return reason == MalformedLine || reason == NoHandler; }

DropLog::DropLog()
{
    m_timer.setSingleShot(true);
    // A coarse timer may fire up to 5% early, when tellDueAt() would find nothing due yet and have
    // to arm again.
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        m_armedDueMs = -1;
        tellDueAt(now());
    });
}

DropLog::~DropLog() { flush(); }

qint64 DropLog::now()
{
    if (!m_clock.isValid())
        m_clock.start();
    return m_clock.elapsed();
}

void DropLog::noteAt(Reason reason, qint64 bytes, qint64 nowMs, std::optional<LineFields> line)
{
    Tally &tally = m_tallies[reason];
    ++tally.drops;
    tally.bytes += bytes;
    // Overwritten even when empty, so the report names a line only if the latest drop had one.
    tally.lastLine = line;
    // The told flag lets the first drop through although lastLineMs starts at 0. After a line at 0
    // ms, a drop at 300 is held until 1000, with the timer set to 700 ms.
    if (!tally.told || nowMs - tally.lastLineMs >= IntervalMs) {
        tell(reason);
        tally.lastLineMs = nowMs;
        tally.told = true;
        return;
    }
    // Held back: told when its second is over, whether or not another drop comes.
    const qint64 due = tally.lastLineMs + IntervalMs;
    // A later due time needs no restart: arm() picks it up once the timer has fired.
    if (m_armedDueMs < 0 || due < m_armedDueMs) {
        m_armedDueMs = due;
        m_timer.start(int(qMax<qint64>(due - nowMs, 0)));
    }
}

void DropLog::tellDueAt(qint64 nowMs)
{
    for (int reason = 0; reason < ReasonCount; ++reason) {
        Tally &tally = m_tallies[reason];
        if (tally.drops > 0 && nowMs - tally.lastLineMs >= IntervalMs) {
            tell(Reason(reason));
            tally.lastLineMs = nowMs;
        }
    }
    arm(nowMs);
}

// Starts the timer for the earliest count still held back, if any.
void DropLog::arm(qint64 nowMs)
{
    qint64 due = -1;
    for (const Tally &tally : m_tallies) {
        if (tally.drops > 0 && (due < 0 || tally.lastLineMs + IntervalMs < due))
            due = tally.lastLineMs + IntervalMs;
    }
    m_armedDueMs = due;
    if (due < 0)
        m_timer.stop();
    else
        m_timer.start(int(qMax<qint64>(due - nowMs, 0)));
}

void DropLog::flush()
{
    for (int reason = 0; reason < ReasonCount; ++reason) {
        if (m_tallies[reason].drops > 0)
            tell(Reason(reason));
    }
    m_timer.stop();
    m_armedDueMs = -1;
}

void DropLog::reset()
{
    // Must come first, since clearing the tallies would lose the counts still held back.
    flush();
    m_tallies = {};
}

void DropLog::tell(Reason reason)
{
    Tally &tally = m_tallies[reason];
    const bool packets = dropsPackets(reason);
    const char *unit =
        packets ? (tally.drops == 1 ? "packet" : "packets") : (tally.drops == 1 ? "drop" : "drops");
    if (tally.lastLine) {
        ZOR4_INFO(zor4Link,
            "dropped %lld bytes in %lld %s since the last report: %s (the last: category %d id "
            "%llu)",
            static_cast<long long>(tally.bytes), static_cast<long long>(tally.drops), unit,
            reasonText(reason), tally.lastLine->category,
            static_cast<unsigned long long>(tally.lastLine->id));
    } else {
        ZOR4_INFO(zor4Link, "dropped %lld bytes in %lld %s since the last report: %s",
            static_cast<long long>(tally.bytes), static_cast<long long>(tally.drops), unit,
            reasonText(reason));
    }
    // Only the untold part is cleared; told and lastLineMs are left to the callers.
    tally.drops = 0;
    tally.bytes = 0;
    tally.lastLine.reset();
}

} // namespace zor4log
