// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORLOGGING_H
#define ZORLOGGING_H

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QString>
#include <QTimer>

#include "ZORTextEscape.h"

#include <array>
#include <optional>

// The library's logging categories. Like Qt's own, they show warnings and above
// unless QT_LOGGING_RULES (or QLoggingCategory::setFilterRules) turns more on:
//   zor4.link      connections, every line in and out (debug), dropped input (info)
//   zor4.commands  registrations, posted and delayed runs, names not found
// Payload text is never logged whole: its length, and its first 64 characters at
// debug only, escaped, since PLK's payloads may hold the user's paths.
//
// ZOR4_NO_LOGGING builds the library without a single logging call; the benchmarks
// build such a copy to show that the categories cost nothing while they are off.
Q_DECLARE_LOGGING_CATEGORY(zor4Link)
Q_DECLARE_LOGGING_CATEGORY(zor4Commands)

#ifdef ZOR4_NO_LOGGING
#define ZOR4_LOG_ENABLED(category, level) false
#define ZOR4_DEBUG(...) QT_NO_QDEBUG_MACRO()
#define ZOR4_INFO(...) QT_NO_QDEBUG_MACRO()
#define ZOR4_WARNING(...) QT_NO_QDEBUG_MACRO()
#else
#define ZOR4_LOG_ENABLED(category, level) (category.is##level##Enabled())
#define ZOR4_DEBUG(...) qCDebug(__VA_ARGS__)
#define ZOR4_INFO(...) qCInfo(__VA_ARGS__)
#define ZOR4_WARNING(...) qCWarning(__VA_ARGS__)
#endif

namespace zor4log {

// A payload as the logs show it: its length, and at most its first 64 characters
// between double quotes. Whatever could end the log line or the quoted field early is
// escaped (control, format and separator characters, the quote and the backslash), so
// a payload cannot make up lines of its own; escapedText() of ZORTextEscape.h escapes.
QString payloadPreview(QStringView payload);

// Input dropped from the link, logged at info under zor4.link at most once a second
// per reason, with what was dropped since the last line: a flooding peer cannot flood
// the log. What is held back is told when its second is over, by a timer, and by
// flush(), which the link's end and the application's quit call; destruction flushes
// too. Bytes count what came over the connection: the whole packet of a dropped line,
// markers included, or the bytes that the framing skipped.
class DropLog
{
public:
    enum Reason {
        StrayBytes, // bytes outside any packet
        BadHeader, // a start marker without a number after it
        BadTrailer, // a packet without an end marker where its length points
        MalformedLine, // a line that is not four fields
        NoHandler, // a line of a category without a creator, or whose creator made nothing
        OldLink, // lines of a connection that a newer one replaced
        ReasonCount
    };
    static constexpr qint64 IntervalMs = 1000;

    // The category and id of a dropped line, when it had them.
    struct LineFields
    {
        int category = 0;
        quint64 id = 0;
    };

    DropLog();
    ~DropLog();
    DropLog(const DropLog &) = delete;
    DropLog &operator=(const DropLog &) = delete;

    static const char *reasonText(Reason reason);
    // Whether a reason drops whole packets (a line's), or bytes of the framing.
    static bool dropsPackets(Reason reason);

    void note(Reason reason, qint64 bytes, std::optional<LineFields> line = std::nullopt)
    {
        if (ZOR4_LOG_ENABLED(zor4Link(), Info))
            noteAt(reason, bytes, now(), line);
    }
    // The same, at a time in milliseconds on the clock that the timer's reports use
    // (milliseconds since the log was made), or on a caller's own: such a caller calls
    // tellDueAt() itself.
    void noteAt(
        Reason reason, qint64 bytes, qint64 nowMs, std::optional<LineFields> line = std::nullopt);
    // Tells each reason's held-back count whose second is over at nowMs; the timer's work.
    void tellDueAt(qint64 nowMs);
    // Tells every held-back count at once.
    void flush();
    // Flushes, then starts afresh: the first drop of each reason is told at once again.
    void reset();

private:
    struct Tally
    {
        qint64 drops = 0; // untold
        qint64 bytes = 0; // untold
        qint64 lastLineMs = 0;
        bool told = false; // a line was logged for this reason
        std::optional<LineFields> lastLine; // of the latest untold drop
    };
    qint64 now();
    void tell(Reason reason);
    void arm(qint64 nowMs);

    std::array<Tally, ReasonCount> m_tallies {};
    QElapsedTimer m_clock;
    QTimer m_timer; // single shot, running while a count is held back
    qint64 m_armedDueMs = -1; // when the running timer fires, on the log's clock
};

} // namespace zor4log

#endif
