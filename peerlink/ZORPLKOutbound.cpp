#include "ZORPLKOutbound_p.h"

#include "ZORLogging.h"
#include "ZORPLKMessageLine.h"
#include "ZORPLKPacketCodec.h"
#include "ZORToPLKMessage.h"

namespace {

// QString::fromStdWString() reads a leading U+FEFF as a byte order mark and drops it,
// on both widths of wchar_t.
QString payloadText(const std::wstring &value)
{
    if (sizeof(wchar_t) == sizeof(char16_t))
        return QString(reinterpret_cast<const QChar *>(value.data()), int(value.size()));
    QString text;
    text.reserve(int(value.size()));
    for (const wchar_t c : value) {
        const char32_t code = char32_t(c);
        if (QChar::requiresSurrogates(code)) {
            text.append(QChar(QChar::highSurrogate(code)));
            text.append(QChar(QChar::lowSurrogate(code)));
        } else {
            text.append(QChar(code <= 0xffff ? ushort(code) : ushort(QChar::ReplacementCharacter)));
        }
    }
    return text;
}

// A line of the host's as the log shows it: its fields, and only a preview of its payload.
[[maybe_unused]] Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void logLineOut(
    const ZORPLKOutbound &outbound, quint64 id)
{
    ZOR4_DEBUG(zor4Link).nospace().noquote()
        << "out: category " << outbound.category << " flag " << int(outbound.answersPLK())
        << " id " << id << " payload " << zor4log::payloadPreview(outbound.payload);
}

} // namespace

ZORPLKOutbound ZORPLKOutbound::of(const ZORToPLKMessage &message)
{
    return { message.MessageCategory(), message.MessageId(), payloadText(message.MessageValue()) };
}

ZORPLKOutbound ZORPLKOutbound::on(quint64 connectionId, const ZORToPLKMessage &message)
{
    ZORPLKOutbound outbound = of(message);
    outbound.bound = true;
    outbound.connectionId = connectionId;
    return outbound;
}

QString ZORPLKOutbound::line(quint64 id) const
{
    return ZORPLKMessageLine::compose(category, answersPLK(), id, payload);
}

QByteArray ZORPLKOutbound::packet(quint64 id) const
{
    const QString text = line(id);
    // A line too long for the length field would get a wrong header, and the peer
    // would resynchronise inside its body: it is dropped instead.
    QByteArray bytes = ZORPLKPacketCodec::encode(text);
    if (bytes.isEmpty())
        ZOR4_INFO(
            zor4Link, "a line of %d chars is too long for a packet: not sent", int(text.size()));
    else if (ZOR4_LOG_ENABLED(zor4Link(), Debug))
        logLineOut(*this, id);
    return bytes;
}
