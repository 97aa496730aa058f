#include <QtGlobal>

#if !defined(Q_OS_LINUX) && !defined(Q_OS_WIN)

#include "ZORPeerOwner.h"

namespace {

// Where the library has no way to ask, every owner is unknown: the mode decides.
class UnknownPeerOwner final : public ZORPeerOwnerLookup
{
public:
    ZORPeerOwner find(const ZORPeerEndpoints &) override
    {
        return ZORPeerOwner::unknown(
            QStringLiteral("this system has no lookup of a connection's owner"));
    }
};

} // namespace

std::unique_ptr<ZORPeerOwnerLookup> ZORPeerOwnerLookup::forThisSystem()
{
    return std::make_unique<UnknownPeerOwner>();
}

#endif
