// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORPLKOutbound_p.h"

#include "ZORLogging.h"
#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"
#include "ZORToPLKMessage_p.h"

namespace {

// A line of the host's as the log shows it: its fields, and only a preview of its payload.
// Decodes the packet's payload again, which only a debug log pays for.
[[maybe_unused]] Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void logLineOut(
    const ZORPLKOutbound &outbound, quint64 id, const QByteArray &bytes, int start, int headChars)
{
    const int bodyAt = start + ZORPLKPacketCodec::HeaderSize;
    const QString line = ZORPLKPacketCodec::decodeBody(bytes.constData() + bodyAt,
        bytes.size() - bodyAt - ZORPLKPacketCodec::TrailerSize);
    ZOR4_DEBUG(zor4Link).nospace().noquote()
        << "out: category " << outbound.category << " flag " << int(outbound.answersPLK())
        << " id " << id << " payload "
        << zor4log::payloadPreview(QStringView(line).mid(headChars));
}

} // namespace

ZORPLKOutbound ZORPLKOutbound::of(const ZORToPLKMessage &message)
{
    return { message.MessageCategory(), message.MessageId(),
        ZORPLKPacketCodec::encodePayload(ZORToPLKMessageAccess::payload(message)) };
}

ZORPLKOutbound ZORPLKOutbound::on(quint64 connectionId, const ZORToPLKMessage &message)
{
    ZORPLKOutbound outbound = of(message);
    outbound.bound = true;
    outbound.connectionId = connectionId;
    return outbound;
}

qint64 ZORPLKOutbound::lineChars(quint64 id) const
{
    return ZORPLKMessageLine::head(category, answersPLK(), id).size()
        + ZORPLKPacketCodec::payloadUnits(packet);
}

int ZORPLKOutbound::finish(quint64 id, QByteArray *bytes) const
{
    *bytes = std::move(packet);
    const QString head = ZORPLKMessageLine::head(category, answersPLK(), id);
    qint64 units = 0;
    const int start = ZORPLKPacketCodec::finishPacket(*bytes, head, &units);
    // A line too long for the length field would get a wrong header, and the peer
    // would resynchronise inside its body: it is dropped instead.
    if (start < 0)
        ZOR4_INFO(zor4Link, "a line of %lld chars is too long for a packet: not sent", units);
    else if (ZOR4_LOG_ENABLED(zor4Link(), Debug))
        logLineOut(*this, id, *bytes, start, int(head.size()));
    return start;
}
