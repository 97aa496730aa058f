// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORPLKLineRouter_p.h"

#include "ZORLogging.h"
#include "ZORPLKMessageLine.h"
#include "ZORPLKRequestTable_p.h"
#include "ZORReleaseQueue_p.h"

namespace {

constexpr int LargePayloadChars = 1 << 20;

// Where a line from PLK went.
enum class Destination { WaitingAcceptor, Handler, NoHandler };

// Out of the line's path, which only tests whether debug is on.
[[maybe_unused]] Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void logLineIn(
    const ZORPLKMessageLine &line, Destination destination)
{
    QString where;
    switch (destination) {
    case Destination::WaitingAcceptor:
        where = QStringLiteral("to the acceptor awaiting id %1").arg(line.id);
        break;
    case Destination::Handler:
        where = QStringLiteral("to a new handler of category %1").arg(line.category);
        break;
    case Destination::NoHandler:
        where = QStringLiteral("dropped, no handler for category %1").arg(line.category);
        break;
    }
    ZOR4_DEBUG(zor4Link).nospace().noquote()
        << "in: category " << line.category << " flag " << int(line.flag) << " id " << line.id
        << " payload " << zor4log::payloadPreview(line.payload) << ": " << where;
}

// The category and id of a line that is not four fields, if it has them: those of the
// first three separators.
std::optional<zor4log::DropLog::LineFields> malformedFields(const QString &text)
{
    if (const std::optional<ZORPLKMessageLine> read = ZORPLKMessageLine::parseFromHost(text))
        return zor4log::DropLog::LineFields { read->category, read->id };
    return std::nullopt;
}

} // namespace

ZORPLKLineRouter::ZORPLKLineRouter(ZORPLKRequestTable &requests,
    ZORPLKChatClient::FactoryCenter &handlers, zor4log::DropLog &drops, ZORReleaseQueue &releases)
    : m_requests(requests)
    , m_handlers(handlers)
    , m_drops(drops)
    , m_releases(releases)
    , m_linkLog(zor4Link())
{
}

void ZORPLKLineRouter::route(QString &&head, QString &&text, int packetBytes)
{
    // parse() takes the characters only from a line that it accepts.
    std::optional<ZORPLKMessageLine> line =
        ZORPLKMessageLine::parse(std::move(head), std::move(text));
    if (Q_UNLIKELY(!line)) {
        if (Q_UNLIKELY(ZOR4_LOG_ENABLED(m_linkLog, Info)))
            m_drops.note(zor4log::DropLog::MalformedLine, packetBytes, malformedFields(text));
        return;
    }
    const bool debug = Q_UNLIKELY(ZOR4_LOG_ENABLED(m_linkLog, Debug));
    bool delivered = false;
    if (!line->flag) {
        if (const ZORPLKRequestTable::Acceptor acceptor = m_requests.takeAnswered(line->id)) {
            if (debug)
                logLineIn(*line, Destination::WaitingAcceptor);
            acceptor->Accept(line->payload, line->id);
            delivered = true;
        }
    }
    if (!delivered) {
        const auto category = EnMessageFromPLKCategory(line->category);
        if (const std::shared_ptr<IPLKMessageAcceptor> handler = m_handlers.Create(category)) {
            if (debug)
                logLineIn(*line, Destination::Handler);
            handler->Accept(line->payload, line->flag ? line->id : 0);
        } else {
            if (debug)
                logLineIn(*line, Destination::NoHandler);
            m_drops.note(zor4log::DropLog::NoHandler, packetBytes,
                zor4log::DropLog::LineFields { line->category, line->id });
        }
    }
    // A large line is freed on later turns of the event loop than the one that parsed
    // and delivered it, a piece at a time (unless an acceptor kept a copy).
    if (line->payload.size() >= LargePayloadChars)
        m_releases.discard(std::move(line->payload));
}
