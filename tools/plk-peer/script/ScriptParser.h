// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef PLKPEER_SCRIPT_SCRIPTPARSER_H
#define PLKPEER_SCRIPT_SCRIPTPARSER_H

#include "script/Step.h"

#include <QString>
#include <QVector>

#include <optional>

namespace plkpeer {

// Reads plk-peer scenarios and the tool's --answer option; knows no socket, so its
// rules can be checked line by line. The language is described in README.md.
class ScriptParser
{
public:
    struct Result
    {
        QVector<Step> steps;
        int errorLine = 0; // 1-based; 0 when the script parsed
        QString error;
        bool ok() const { return error.isEmpty(); }
    };

    struct Answer
    {
        int category = 0;
        QString payload;
    };

    // A whole scenario, with the checks that span lines (a reply needs an expect
    // before it, a reply-to an expect with its label, a split a sending step after it;
    // a label is given once; an unordered group holds expects and ends with end).
    static Result parse(const QString &script);

    // One line. Blank lines and comments give no step and no error.
    static std::optional<Step> parseLine(const QString &line, int lineNumber, QString *error);

    // The clause keyword ("within=" and the like) that a payload clause's text holds
    // after a blank, or a null string. Such a text reads as a clause written after the
    // payload clause, which is refused; a recording matches it with payload~ instead.
    static QString clauseInPayload(const QString &text);

    // "CATEGORY=PAYLOAD" of --answer.
    static std::optional<Answer> parseAnswer(const QString &option, QString *error);
};

} // namespace plkpeer

#endif
