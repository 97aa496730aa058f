// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// A host's use of the library as an MSVC build sees it: every public header, and the
// parameter bag filled, read and walked, so that its map's members are called here.
#include <ZOR4Socket/ZOR4Socket.h>

int zor4HostUsesTheBag()
{
    ZORCommandParam param;
    param.addParam(QStringLiteral("count"), 3);
    param.insert(QStringLiteral("name"), ZORCommandParamValue(QStringLiteral("A")));
    ZORCommandParam copy = param;
    copy.remove(QStringLiteral("name"));
    int total = copy.value(QStringLiteral("count")).asInt() + param.keys().size();
    for (auto it = param.cbegin(); it != param.cend(); ++it)
        total += it.value().asString().size();
    return param.contains(QStringLiteral("count")) && !(copy == param) ? total : -1;
}
