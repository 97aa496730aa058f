// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef PLKPEER_SCRIPT_STEP_H
#define PLKPEER_SCRIPT_STEP_H

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <vector>

namespace plkpeer {

// One line of a plk-peer scenario, parsed. Which fields count depends on the kind;
// the parser fills only those, so a step is a plain value the runner reads.
struct Step
{
    enum class Kind {
        Request, // a PLK request: flag "1" and PLK's own id
        Notify, // a PLK line with flag "0" and id 0
        Reply, // answers the host line that the last expect matched: flag "0", its id
        ReplyTo, // answers the host line that the expect labelled `label` matched
        SendLine, // a message line given whole, framed as it is
        Raw, // bytes written as they are, framing faults included
        Split, // the next sending step goes out in chunks
        Expect, // a host line that must arrive within a time
        Unordered, // expects in `members` whose lines may arrive in any order
        ExpectNone, // no such host line may arrive within a time (0: none so far)
        ExpectDisconnect, // the host must close the connection within a time
        Wait,
        Close, // closes the connection; later steps wait for the next host
        Down, // closes the connection and stops listening for waitMs, then listens again
    };
    enum class PayloadMatch { Any, Exact, Regex };

    static constexpr int DefaultWithinMs = 5000;
    static constexpr int DefaultGapMs = 20;

    Kind kind = Kind::Wait;
    int lineNumber = 0;
    QString source; // the line as written, for reports

    // Request, Notify, Reply, SendLine: what is sent. Expect: what must arrive.
    int category = 0;
    quint64 id = 0;
    QString payload; // Raw keeps its bytes in `bytes`; SendLine keeps its line here

    QByteArray bytes; // Raw

    // Expect
    bool anyCategory = false;
    bool checkFlag = false;
    bool flag = false;
    bool checkId = false;
    QString label; // Expect: the name its match is kept under (as=NAME); ReplyTo: that name
    PayloadMatch match = PayloadMatch::Any;
    QRegularExpression pattern; // PayloadMatch::Regex; `payload` holds the exact text otherwise

    int withinMs = DefaultWithinMs; // Expect, Unordered (the whole group), ExpectDisconnect
    int waitMs = 0; // Wait, Down
    int chunk = 0; // Split: bytes per write
    int gapMs = DefaultGapMs; // Split: pause between writes

    std::vector<Step> members; // Unordered: its expects, in the script's order

    bool sends() const
    {
        return kind == Kind::Request || kind == Kind::Notify || kind == Kind::Reply
            || kind == Kind::ReplyTo || kind == Kind::SendLine || kind == Kind::Raw;
    }
};

} // namespace plkpeer

#endif
