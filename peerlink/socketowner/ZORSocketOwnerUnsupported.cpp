// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include <QtGlobal>

#if !defined(Q_OS_LINUX) && !defined(Q_OS_WIN)

#include "ZORSocketOwner.h"

namespace {

// Where the library has no way to ask, every owner is unknown: the mode decides.
class UnknownSocketOwner final : public ZORSocketOwnerLookup
{
public:
    ZORSocketOwner find(const ZORSocketEndpoints &) override
    {
        return ZORSocketOwner::unknown(
            QStringLiteral("this system has no lookup of a connection's owner"));
    }
};

} // namespace

std::unique_ptr<ZORSocketOwnerLookup> ZORSocketOwnerLookup::forThisSystem()
{
    return std::make_unique<UnknownSocketOwner>();
}

#endif
