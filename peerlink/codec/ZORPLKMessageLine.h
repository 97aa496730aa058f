// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORPLKMESSAGELINE_H
#define ZORPLKMESSAGELINE_H

#include <QString>
#include <QStringView>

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
    // The line's fields and their separators, up to the payload: compose() is this
    // followed by the payload.
    static QString head(int category, bool flag, quint64 id);
    // Nothing unless the line splits into exactly four fields. A category or id that
    // is not a number reads as 0; the flag is false only for "", "0" and "false"
    // in any case.
    static std::optional<ZORPLKMessageLine> parse(const QString &line);
    // The same, reusing the line's characters for the payload.
    static std::optional<ZORPLKMessageLine> parse(QString &&line);
    // A line in two parts, as the codec hands over a long one: `head` up to the payload
    // (empty: `rest` is the whole line), and the rest, which becomes the payload as it
    // is, without a move of its characters. The rest is not searched again: the codec
    // splits only lines whose rest it has found free of the separator.
    static std::optional<ZORPLKMessageLine> parse(QString &&head, QString &&rest);
    // From a line's first characters, the length of its head (the three fields and
    // their separators), or -1 when they do not hold it.
    static int headSize(QStringView firstChars);
    // A line as the host writes it, read as PLK has to: the host does not escape a
    // separator inside a payload, so the payload is everything after the third
    // separator. Nothing when there are fewer than four fields.
    static std::optional<ZORPLKMessageLine> parseFromHost(const QString &line);
};

#endif
