// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ENMESSAGEFROMPLKCATEGORY_H
#define ENMESSAGEFROMPLKCATEGORY_H

/// \file EnMessageFromPLKCategory.h
/// \brief The categories of what PLK sends, whose enumerators the host defines.

/// \brief Categories of what PLK sends, the first field of each of PLK's lines.
///
/// Declared opaque: the host defines the enumerators,
/// \code
/// enum EnMessageFromPLKCategory : int { OpenProject = 20001, ... };
/// \endcode
/// and registers a creator for each in ZORPLKChatClient::factoryCenter(). The library
/// treats every value as an opaque integer key. It has no names the library could
/// know, so none at run time either.
enum EnMessageFromPLKCategory : int;

#endif
