#ifndef ZORPLKMESSAGELINE_H
#define ZORPLKMESSAGELINE_H

#include <QString>

#include <optional>

// The text inside a packet: category, id-origin flag, id and payload joined by
// ":^_^:". The flag says who issued the id: false for the host's request counter,
// true for PLK.
struct ZORPLKMessageLine
{
    int category = 0;
    bool flag = false;
    quint64 id = 0;
    QString payload;

    static const QString &separator();
    static QString compose(int category, bool flag, quint64 id, const QString &payload);
    // Nothing unless the line splits into exactly four fields. A category or id that
    // is not a number reads as 0; the flag is false only for "", "0" and "false"
    // in any case.
    static std::optional<ZORPLKMessageLine> parse(const QString &line);
    // The same, reusing the line's characters for the payload.
    static std::optional<ZORPLKMessageLine> parse(QString &&line);
    // A line as the host writes it, read as PLK has to: the host does not escape a
    // separator inside a payload, so the payload is everything after the third
    // separator. Nothing when there are fewer than four fields.
    static std::optional<ZORPLKMessageLine> parseFromHost(const QString &line);
};

#endif
