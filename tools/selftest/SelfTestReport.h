// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef SELFTESTREPORT_H
#define SELFTESTREPORT_H

#include <QString>
#include <QStringList>

// The self-test's findings, a line each: what was checked, its verdict (passed, failed
// or not arranged) and what was measured or answered, as text to paste into an issue.
class SelfTestReport
{
public:
    enum class Verdict { Passed, Failed, NotArranged };

    void header(const QString &line) { m_header << line; }
    void add(const QString &check, Verdict verdict, const QString &detail);
    bool anyFailed() const { return m_failed; }
    QString text() const;

    static const char *verdictName(Verdict verdict);

private:
    QStringList m_header;
    QStringList m_lines;
    bool m_failed = false;
};

#endif
