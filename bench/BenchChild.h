// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef BENCHCHILD_H
#define BENCHCHILD_H

#include <QProcess>

#include <map>
#include <optional>
#include <string>

using ChildFigures = std::map<std::string, double>;

// Waits for a started child process of the benchmarks and reads the figures it
// printed as "name=value" fields; nothing unless it ended normally with status 0.
std::optional<ChildFigures> childFigures(QProcess &child, int timeoutMs);

#endif
