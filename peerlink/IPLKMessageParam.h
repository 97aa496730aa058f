// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef IPLKMESSAGEPARAM_H
#define IPLKMESSAGEPARAM_H

#include "zor4socket_export.h"

/// \brief What a creator may hand to the acceptor it makes.
///
/// The chat client's own dispatch passes none: IZORFactoryCreator::Create() gets a null
/// pointer from it.
///
/// An interface without data; its layout is its virtual table, frozen within a major
/// version.
class ZOR4SOCKET_EXPORT IPLKMessageParam
{
public:
    /// \brief Builds an empty parameter.
    IPLKMessageParam() = default;
    IPLKMessageParam(const IPLKMessageParam &) = default;
    IPLKMessageParam &operator=(const IPLKMessageParam &) = default;
    virtual ~IPLKMessageParam();
};

#endif
