/*
 * Sums up dropped input per reason and shortens payloads for log lines. noteAt() adds a drop to
 * its reason's tally, and tell() logs and zeroes that tally when a line is due. Untold drops wait
 * for the next due one or for flush().
 */
#include "ZORLogging.h"

Q_LOGGING_CATEGORY(zor4Link, "zor4.link", QtWarningMsg)
Q_LOGGING_CATEGORY(zor4Commands, "zor4.commands", QtWarningMsg)

namespace zor4log {

namespace {

    constexpr int PreviewChars = 64;

} // namespace

QString payloadPreview(QStringView payload)
{
    // The payload is appended after arg() has run, so a "%1" inside it stays as it is.
    QString text = QStringLiteral("%1 chars \"").arg(payload.size());
    const QStringView shown = payload.left(PreviewChars);
    text.append(shown.data(), int(shown.size()));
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

qint64 DropLog::now()
{
    if (!m_clock.isValid())
        m_clock.start();
    return m_clock.elapsed();
}

void DropLog::noteAt(Reason reason, qint64 bytes, qint64 nowMs)
{
    Tally &tally = m_tallies[reason];
    ++tally.drops;
    tally.bytes += bytes;
    // Drops at 0, 400 and 1000 ms log at 0 and 1000, the second line counting two. Without told,
    // the first drop at 0 would wait.
    if (!tally.told || nowMs - tally.lastLineMs >= IntervalMs) {
        tell(reason);
        tally.lastLineMs = nowMs;
        tally.told = true;
    }
}

void DropLog::flush()
{
    for (int reason = 0; reason < ReasonCount; ++reason) {
        // lastLineMs stays unchanged here, so a flush does not restart the interval.
        if (m_tallies[reason].drops > 0)
            tell(Reason(reason));
    }
}

void DropLog::tell(Reason reason)
{
    Tally &tally = m_tallies[reason];
    ZOR4_INFO(zor4Link, "dropped %lld bytes in %lld drops since the last report: %s",
        static_cast<long long>(tally.bytes), static_cast<long long>(tally.drops),
        reasonText(reason));
    tally.drops = 0;
    tally.bytes = 0;
}

} // namespace zor4log
