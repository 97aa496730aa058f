// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef IZORCOMMAND_H
#define IZORCOMMAND_H

#include "zor4socket_export.h"

#include <QString>

class ZORCommandParam;

/// \brief A named command of the host.
///
/// Registered with ZORCommandMgr::registerCommand(), which then owns it and runs it by
/// name; the name is read when the command is registered. A command object stands
/// under one name at a time. See \ref commands "Named commands".
///
/// Frozen within a major version on purpose: hosts derive from it, and it holds the
/// name and nothing else; what the manager knows of a command stays in the manager.
class ZOR4SOCKET_EXPORT IZORCommand
{
public:
    /// \brief Builds a command that registers under \a name.
    /// \param name Case-sensitive: "Open" and "open" are two commands.
    explicit IZORCommand(const QString &name);
    IZORCommand(const IZORCommand &other);
    /// \brief Copies the name. A registered command keeps its entry under the old
    /// name until it is registered again, which moves it to the new one.
    /// \param other The command copied.
    /// \return This command.
    IZORCommand &operator=(const IZORCommand &other);
    /// \brief Destroys the command. The manager destroys the commands it owns; do not
    /// delete a registered command yourself.
    virtual ~IZORCommand();

    /// \brief Runs the command, on the manager's thread (ZORCommandMgr::sendCommand()
    /// runs it on the calling one).
    ///
    /// An exception thrown here passes out of ZORCommandMgr::sendCommand() unchanged.
    /// \param params The bag given to the call: the caller's own for sendCommand(), a
    ///        copy for postCommand(), empty when none was given. Pointer values in it are
    ///        not owned.
    virtual void execute(const ZORCommandParam &params) = 0;

    /// \brief The name the command registers under.
    /// \return The name given to the constructor or copied by assignment.
    const QString &getCommandName() const;

private:
    QString m_name;
};

#endif
