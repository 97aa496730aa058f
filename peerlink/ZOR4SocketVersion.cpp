// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "zor4socket_version.h"

const char *zor4SocketVersion() noexcept
{
    // Compiled into the library, so it tells the version of the DLL that was loaded.
    return ZOR4SOCKET_VERSION_STR;
}
