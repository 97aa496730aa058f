// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORSOCKETOWNERCHECK_H
#define ZORSOCKETOWNERCHECK_H

#include "ZORSocketOwner.h"

#include <atomic>
#include <memory>
#include <optional>

// Decides, once per connection and before the link is reported up, whether the far
// end may be PLK: a connection that met itself never may; otherwise the user who
// owns the far end is asked of the operating system and judged by the mode. Logs the
// warning of each refusal and of an owner that cannot be determined; the caller ends
// a refused link.
class ZORSocketOwnerCheck
{
public:
    // The same values as ZORPLKChatClient::PeerCheck.
    enum class Mode { Off, RefuseOtherUser, RequireSameUser };

    enum class Outcome {
        Accepted,
        AcceptedUnknownOwner, // the owner cannot be determined and the mode lets it pass
        RefusedSelfConnection,
        RefusedOtherUser,
        RefusedUnknownOwner,
        RefusedPeerGone, // the far end closed before it could be judged
    };

    struct Verdict
    {
        Outcome outcome = Outcome::Accepted;
        const char *reason = nullptr; // for a refusal: why, as the end of the link is logged
        bool accepted() const
        {
            return outcome == Outcome::Accepted || outcome == Outcome::AcceptedUnknownOwner;
        }
    };

    explicit ZORSocketOwnerCheck(std::unique_ptr<ZORSocketOwnerLookup> lookup);

    // Any thread may read the mode; it is set on the thread that runs the link.
    void setMode(Mode mode) { m_mode.store(mode, std::memory_order_relaxed); }
    Mode mode() const { return m_mode.load(std::memory_order_relaxed); }
    static const char *modeName(Mode mode);

    // Judges a connection that has just come up, by its two ends; none means a
    // connection that is not over IPv4, whose owner is then unknown.
    Verdict judge(const std::optional<ZORSocketEndpoints> &endpoints);

private:
    Verdict judgeOwner(const ZORSocketEndpoints &endpoints, ZORSocketOwner owner);
    void warnUnknownOwner(const ZORSocketEndpoints &endpoints, ZORSocketOwner &owner);

    std::unique_ptr<ZORSocketOwnerLookup> m_lookup;
    std::atomic<Mode> m_mode { Mode::RefuseOtherUser };
    QString m_toldUnknown; // why the last owner that was warned about was unknown
};

#endif
