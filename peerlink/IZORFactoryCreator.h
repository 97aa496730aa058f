// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef IZORFACTORYCREATOR_H
#define IZORFACTORYCREATOR_H

#include <memory>

/// \brief Makes one \a Product per call, registered by key in a ZORFactoryCenter.
///
/// For the chat client, \a Product is IPLKMessageAcceptor and \a Param is
/// IPLKMessageParam: a creator registered for a category in
/// ZORPLKChatClient::factoryCenter() makes the acceptor of each line of that category.
///
/// An interface without data, defined in this header alone: frozen within a major
/// version, since hosts compile it into their own code.
/// \tparam Product What the creator makes.
/// \tparam Param What it may be given to make it.
template <typename Product, typename Param>
class IZORFactoryCreator
{
public:
    /// \brief Destroys the creator. The factory center holds creators by shared
    /// pointer and releases one when it is replaced or unregistered, also from inside
    /// a Create(), once that Create() has returned.
    virtual ~IZORFactoryCreator() = default;
    /// \brief Makes one product; called on the chat client's thread.
    /// \param param Null from the chat client's dispatch.
    /// \return The product; an empty pointer means that it makes nothing, and the line
    ///         is dropped.
    virtual std::shared_ptr<Product> Create(Param *param) = 0;
};

#endif
