// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORSocketOwnerCheck.h"

#include "ZORLogging.h"

namespace {

QString addressText(quint32 address, quint16 port)
{
    return QStringLiteral("%1.%2.%3.%4:%5")
        .arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff)
        .arg(port);
}

// A pid of 0 means not known, and the program may be missing even when the pid is found, so the
// text falls back in two steps.
QString processText(const ZORSocketOwner &owner)
{
    if (owner.pid == 0)
        return QStringLiteral("an unknown process");
    if (owner.program.isEmpty())
        return QStringLiteral("process %1").arg(owner.pid);
    // The program name goes in last, so a "%1" within it is not taken for a place marker.
    return QStringLiteral("process %1 (%2)").arg(owner.pid).arg(owner.program);
}

// How the host changes a decision, as the warning tells it.
QString settingText(ZORSocketOwnerCheck::Mode mode)
{
    return QStringLiteral("ZORPLKChatClient::setPeerCheck(PeerCheck::%1)")
        .arg(QLatin1String(ZORSocketOwnerCheck::modeName(mode)));
}

} // namespace

QString ZORSocketEndpoints::text() const
{
    return addressText(localAddress, localPort) + QStringLiteral(" to ")
        + addressText(peerAddress, peerPort);
}

ZORSocketOwnerLookup::~ZORSocketOwnerLookup() = default;

// A lookup that can say no more than find() did need not override this; an owner whose pid stays 0
// is then logged as "an unknown process".
void ZORSocketOwnerLookup::describeProcess(ZORSocketOwner &) { }

ZORSocketOwnerCheck::ZORSocketOwnerCheck(std::unique_ptr<ZORSocketOwnerLookup> lookup)
    : m_lookup(std::move(lookup))
{
}

const char *ZORSocketOwnerCheck::modeName(Mode mode)
{
    switch (mode) {
    case Mode::Off:
        return "Off";
    case Mode::RefuseOtherUser:
        // Leaves the switch for the final return, which also answers for a value outside the enum,
        // so the result is never null.
        break;
    case Mode::RequireSameUser:
        return "RequireSameUser";
    }
    return "RefuseOtherUser";
}

// The order matters: the self-connection test comes before the mode is read, so Off does not skip
// it, and Off returns before the operating system is asked anything.
ZORSocketOwnerCheck::Verdict ZORSocketOwnerCheck::judge(const std::optional<ZORSocketEndpoints> &endpoints)
{
    if (endpoints && endpoints->meetsItself()) {
        // Always on: whatever the mode, the host would read its own lines as PLK's.
        qCWarning(zor4Link).noquote() << "refused a connection that met itself ("
                + endpoints->text() + "): nothing listens on the port";
        return { Outcome::RefusedSelfConnection,
            "the connection met itself: nothing listens on the port" };
    }
    if (mode() == Mode::Off)
        return {};
    // With no IPv4 ends there is nothing to give find(), so the unknown owner is made here and the
    // mode decides: RefuseOtherUser accepts it with a warning, RequireSameUser refuses it.
    if (!endpoints)
        return judgeOwner(
            {}, ZORSocketOwner::unknown(QStringLiteral("the connection is not over IPv4")));
    return judgeOwner(*endpoints, m_lookup->find(*endpoints));
}

// The owner is taken by value because describeProcess() fills in its pid and program just before a
// warning is written.
ZORSocketOwnerCheck::Verdict ZORSocketOwnerCheck::judgeOwner(
    const ZORSocketEndpoints &endpoints, ZORSocketOwner owner)
{
    const QString peer =
        QStringLiteral("PLK at ") + addressText(endpoints.peerAddress, endpoints.peerPort);
    switch (owner.status) {
    case ZORSocketOwner::Status::SameUser:
        return {};
    // Refused under both modes that ask for the owner, and without a warning here; the reason in
    // the verdict tells the caller.
    case ZORSocketOwner::Status::Gone:
        return { Outcome::RefusedPeerGone,
            "PLK closed the connection before its user could be checked" };
    case ZORSocketOwner::Status::OtherUser:
        m_lookup->describeProcess(owner);
        qCWarning(zor4Link).noquote().nospace()
            << "refused " << peer << ": its end of the connection belongs to " << owner.peerAccount
            << ", " << processText(owner) << ", not to this process's " << owner.hostAccount
            << "; " << settingText(Mode::Off) << " accepts it";
        return { Outcome::RefusedOtherUser, "PLK's end belongs to another user" };
    case ZORSocketOwner::Status::Unknown:
        break;
    }
    if (mode() == Mode::RequireSameUser) {
        m_lookup->describeProcess(owner);
        qCWarning(zor4Link).noquote().nospace()
            << "refused " << peer
            << ": the user of its end of the connection cannot be determined (" << owner.why
            << "), " << processText(owner) << "; " << settingText(Mode::RefuseOtherUser)
            << " accepts it";
        return { Outcome::RefusedUnknownOwner, "the user of PLK's end cannot be determined" };
    }
    // Only RefuseOtherUser gets this far with an unknown owner, since judge() has already returned
    // for Off.
    warnUnknownOwner(endpoints, owner);
    return { Outcome::AcceptedUnknownOwner, {} };
}

void ZORSocketOwnerCheck::warnUnknownOwner(const ZORSocketEndpoints &endpoints, ZORSocketOwner &owner)
{
    // Where the system never says (Wine, a locked-down account), every reconnect would
    // warn again: the first one of each kind does, the rest are told at info.
    const bool told = owner.why == m_toldUnknown;
    // Returns before describeProcess(), so a repeat that nobody would read does not pay for the
    // process search.
    if (told && !zor4Link().isInfoEnabled())
        return;
    m_lookup->describeProcess(owner);
    const QString text = QStringLiteral("accepted PLK at ")
        + addressText(endpoints.peerAddress, endpoints.peerPort)
        + QStringLiteral(" although the user of its end of the connection cannot be determined (")
        + owner.why + QStringLiteral("), ") + processText(owner) + QStringLiteral("; ")
        + settingText(Mode::RequireSameUser) + QStringLiteral(" refuses such a peer");
    if (told) {
        ZOR4_INFO(zor4Link).noquote() << text;
        return;
    }
    // Only the latest reason is kept: reasons A, A, B, A give a warning, an info line, a warning
    // and a warning again.
    m_toldUnknown = owner.why;
    qCWarning(zor4Link).noquote() << text;
}
