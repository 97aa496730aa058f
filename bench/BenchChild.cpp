// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "BenchChild.h"

// Turns a finished child's standard output into named figures: simplified() folds line breaks into
// spaces, so "a=1" and "b=2" on two lines still split apart, and a field without exactly one '='
// is skipped.
std::optional<ChildFigures> childFigures(QProcess &child, int timeoutMs)
{
    if (!child.waitForFinished(timeoutMs) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        return std::nullopt;
    ChildFigures figures;
    for (const QByteArray &field : child.readAllStandardOutput().simplified().split(' ')) {
        const QList<QByteArray> pair = field.split('=');
        if (pair.size() == 2)
            figures[pair[0].toStdString()] = pair[1].toDouble();
    }
    return figures;
}
