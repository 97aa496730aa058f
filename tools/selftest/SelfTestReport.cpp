// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "SelfTestReport.h"

// Findings are collected as finished lines and joined into one text, header lines first, then a
// blank line, then the checks. A single Failed verdict sets a flag that later passes leave set,
// and the exit status depends on it.
const char *SelfTestReport::verdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Passed:
        return "passed";
    case Verdict::Failed:
        return "failed";
    case Verdict::NotArranged:
        break;
    }
    return "not arranged";
}

void SelfTestReport::add(const QString &check, Verdict verdict, const QString &detail)
{
    m_failed = m_failed || verdict == Verdict::Failed;
    m_lines << QStringLiteral("%1: %2 (%3)")
                   .arg(check, QLatin1String(verdictName(verdict)), detail);
}

QString SelfTestReport::text() const
{
    return m_header.join(QLatin1Char('\n')) + QStringLiteral("\n\n")
        + m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
