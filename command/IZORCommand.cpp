// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "IZORCommand.h"

IZORCommand::IZORCommand(const QString &name) : m_name(name) { }

IZORCommand::IZORCommand(const IZORCommand &other) = default;

IZORCommand &IZORCommand::operator=(const IZORCommand &other) = default;

IZORCommand::~IZORCommand() = default;

const QString &IZORCommand::getCommandName() const
{
    return m_name;
}
