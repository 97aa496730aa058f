// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef PLKPEER_PRINTER_H
#define PLKPEER_PRINTER_H

#include "ZORPLKPacketCodec.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>

#include <cstdio>

namespace plkpeer {

struct Step;

// The transcript of plk-peer: one readable line per event, or one JSON object per
// event with --json. Knows no socket; the server and the script runner report here.
class Printer
{
public:
    enum class Direction { HostToPlk, PlkToHost };

    explicit Printer(std::FILE *out = stdout);

    void setJson(bool json) { m_json = json; }
    void setHexdump(bool hexdump) { m_hexdump = hexdump; }
    bool hexdump() const { return m_hexdump; }

    void listening(quint16 port);
    void connected(const QString &peer);
    void refused(const QString &peer);
    void disconnected(int incompleteBytes);
    // A message line in either direction; `packet` is its raw bytes for --hexdump.
    void line(Direction direction, const QString &line, const QByteArray &packet);
    // Bytes written as they are by a raw step.
    void raw(const QByteArray &bytes);
    void dropped(
        int bytes, ZORPLKPacketCodec::Drop reason, Direction direction = Direction::HostToPlk);
    void step(int index, const Step &step, bool ok, const QString &reason);
    void note(const QString &text);
    void done(int status, const QString &summary);
    // The seed of the faults' random draws, printed at start so a run can be repeated.
    void seed(quint64 seed);
    // A fault applied to the packet numbered `packet` of its direction (0: bytes that
    // are not a packet, or the link itself).
    void fault(const QString &name, Direction direction, int packet, const QString &detail);

    // Text for a line shown on one line: control characters escaped, the rest as is.
    static QString escaped(const QString &text);
    static QString escapedBytes(const QByteArray &bytes, int limit);
    static QString dropReason(ZORPLKPacketCodec::Drop reason);
    static QString hexdumpText(const QByteArray &bytes);
    // How the host's decoder would read these bytes with nothing before or after.
    static QString rawContents(const QByteArray &bytes);

private:
    void emitText(const QString &text);
    void emitJson(const QString &event, QJsonObject fields);

    std::FILE *m_out;
    bool m_json = false;
    bool m_hexdump = false;
    QElapsedTimer m_clock;
};

} // namespace plkpeer

#endif
