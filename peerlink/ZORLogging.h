#ifndef ZORLOGGING_H
#define ZORLOGGING_H

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QString>

#include <array>

// The library's logging categories. Like Qt's own, they show warnings and above
// unless QT_LOGGING_RULES (or QLoggingCategory::setFilterRules) turns more on:
//   zor4.link      connections, every line in and out (debug), dropped input (info)
//   zor4.commands  registrations, posted and delayed runs, names not found
// Payload text is never logged whole: its length, and its first 64 characters at
// debug only, since PLK's payloads may hold the user's paths.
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

// A payload as the logs show it: its length, and at most its first 64 characters.
QString payloadPreview(QStringView payload);

// Input dropped from the link, logged at info under zor4.link at most once a second
// per reason, with what was dropped since the last line: a flooding peer cannot flood
// the log. flush() logs what is still untold, when the link ends.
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

    static const char *reasonText(Reason reason);

    void note(Reason reason, qint64 bytes)
    {
        if (ZOR4_LOG_ENABLED(zor4Link(), Info))
            noteAt(reason, bytes, now());
    }
    // The same, at a time in milliseconds on a clock of the caller's.
    void noteAt(Reason reason, qint64 bytes, qint64 nowMs);
    void flush();

private:
    struct Tally
    {
        qint64 drops = 0; // untold
        qint64 bytes = 0; // untold
        qint64 lastLineMs = 0;
        bool told = false; // a line was logged for this reason
    };
    qint64 now();
    void tell(Reason reason);

    std::array<Tally, ReasonCount> m_tallies {};
    QElapsedTimer m_clock;
};

} // namespace zor4log

#endif
