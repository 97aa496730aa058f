// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORSocketOwnerCheck.h"

#include "../WarningCatcher.h"

#include <QTest>

// QTest::addColumn<T>() works through Qt's meta-type system, so the types used as columns in
// decision_data() are declared to it here. The macro has to stay at global scope, outside the
// anonymous namespace below.
Q_DECLARE_METATYPE(ZORSocketOwnerCheck::Mode)
Q_DECLARE_METATYPE(ZORSocketOwnerCheck::Outcome)
Q_DECLARE_METATYPE(ZORSocketOwner::Status)
Q_DECLARE_METATYPE(ZORSocketEndpoints)

// The decisions of the peer check, on every platform, with the system's answers made
// up: what each mode does with each owner, and what its warning tells.
namespace {

const ZORSocketEndpoints plkEnds { 0x7f000001, 50001, 0x7f000001, 4455 };

// Gives the check one fixed answer in place of the system's. The check takes ownership of the
// lookup, so the number of find() calls is reported through a pointer to a counter that the test
// keeps.
class ScriptedLookup final : public ZORSocketOwnerLookup
{
public:
    explicit ScriptedLookup(ZORSocketOwner answer, int *finds = nullptr)
        : m_answer(std::move(answer))
        , m_finds(finds)
    {
    }
    ZORSocketOwner find(const ZORSocketEndpoints &endpoints) override
    {
        // Counted before the ports are compared, so a question about the wrong connection still
        // counts as asked.
        if (m_finds)
            ++*m_finds;
        // Swapped or altered ports turn the scripted answer into an unknown owner with a reason of
        // its own. A row that expects Accepted would then get AcceptedUnknownOwner and fail.
        if (endpoints.localPort != plkEnds.localPort || endpoints.peerPort != plkEnds.peerPort)
            return ZORSocketOwner::unknown(QStringLiteral("asked about the wrong connection"));
        return m_answer;
    }
    // The process is filled in apart from find(), whose scripted answers set no pid or program.
    // "process 4242" in a warning thus shows that the check made this second call as well.
    void describeProcess(ZORSocketOwner &owner) override
    {
        owner.pid = 4242;
        owner.program = QStringLiteral("/opt/plk/bin/plk");
    }

private:
    ZORSocketOwner m_answer;
    // Not owned and may be null. The counter must outlive the lookup, which is why decision()
    // declares it before the check.
    int *m_finds;
};

// Builds an answer with just the texts its status calls for: both accounts for OtherUser, a reason
// for Unknown and Gone, and nothing more for SameUser.
ZORSocketOwner owner(ZORSocketOwner::Status status)
{
    ZORSocketOwner answer;
    answer.status = status;
    if (status == ZORSocketOwner::Status::OtherUser) {
        answer.peerAccount = QStringLiteral("user \"guest\" (uid 1001)");
        answer.hostAccount = QStringLiteral("user \"designer\" (uid 1000)");
    }
    if (status == ZORSocketOwner::Status::Unknown)
        answer.why = QStringLiteral("the system names no process for it");
    if (status == ZORSocketOwner::Status::Gone)
        answer.why = QStringLiteral("no such connection");
    return answer;
}

} // namespace

using Mode = ZORSocketOwnerCheck::Mode;
using Outcome = ZORSocketOwnerCheck::Outcome;
using Status = ZORSocketOwner::Status;

class tst_ZORSocketOwnerCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decision_data();
    void decision();
    void anotherUsersWarningLine_data();
    void anotherUsersWarningLine();
    void unknownOwnerWarnsOncePerReason();
};

void tst_ZORSocketOwnerCheck::decision_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<ZORSocketEndpoints>("ends");
    QTest::addColumn<bool>("ipv4");
    QTest::addColumn<Status>("status");
    QTest::addColumn<Outcome>("outcome");
    // Whether find() is expected to run. It is false where the verdict is settled without the
    // owner: mode Off, a connection to itself, or no IPv4 endpoints.
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QStringList>("warning"); // what the one warning holds; none if empty

    // Both ends are the same address and port. TCP allows this on loopback: a connect whose own
    // source port happens to equal the port it is trying to reach can connect to itself, with no
    // PLK involved.
    const ZORSocketEndpoints itself { 0x7f000001, 4455, 0x7f000001, 4455 };
    const QStringList otherUser { "refused PLK at 127.0.0.1:4455", "user \"guest\" (uid 1001)",
        "process 4242 (/opt/plk/bin/plk)", "user \"designer\" (uid 1000)",
        "setPeerCheck(PeerCheck::Off) accepts it" };
    // The closing hint depends on the mode: an accepted unknown owner points to the stricter
    // setting, a refused one to the looser setting.
    const QStringList acceptedUnknown { "accepted PLK at 127.0.0.1:4455",
        "cannot be determined (the system names no process for it)", "process 4242",
        "setPeerCheck(PeerCheck::RequireSameUser) refuses" };
    const QStringList refusedUnknown { "refused PLK at 127.0.0.1:4455", "cannot be determined",
        "process 4242", "setPeerCheck(PeerCheck::RefuseOtherUser) accepts it" };
    const QStringList selfConnection { "met itself", "127.0.0.1:4455 to 127.0.0.1:4455" };

    // The scripted owner is another user on purpose: if Off consulted the lookup at all, the
    // counter would show it.
    QTest::newRow("off: another user") << Mode::Off << plkEnds << true << Status::OtherUser
                                       << Outcome::Accepted << false << QStringList();
    // Off gives up the owner check alone; a connection to itself is still refused, with its
    // warning.
    QTest::newRow("off: itself") << Mode::Off << itself << true << Status::SameUser
                                 << Outcome::RefusedSelfConnection << false << selfConnection;

    QTest::newRow("default: same user")
        << Mode::RefuseOtherUser << plkEnds << true << Status::SameUser << Outcome::Accepted << true
        << QStringList();
    QTest::newRow("default: another user")
        << Mode::RefuseOtherUser << plkEnds << true << Status::OtherUser
        << Outcome::RefusedOtherUser << true << otherUser;
    QTest::newRow("default: unknown owner")
        << Mode::RefuseOtherUser << plkEnds << true << Status::Unknown
        << Outcome::AcceptedUnknownOwner << true << acceptedUnknown;
    // A peer that has gone is refused without a warning, in this mode and the stricter one. The
    // verdict still carries a reason, as decision() verifies for every refusal.
    QTest::newRow("default: peer gone") << Mode::RefuseOtherUser << plkEnds << true << Status::Gone
                                        << Outcome::RefusedPeerGone << true << QStringList();
    QTest::newRow("default: itself") << Mode::RefuseOtherUser << itself << true << Status::SameUser
                                     << Outcome::RefusedSelfConnection << false << selfConnection;
    // The lookup would answer SameUser, so an outcome of AcceptedUnknownOwner shows that the check
    // decided without it.
    QTest::newRow("default: not IPv4")
        << Mode::RefuseOtherUser << plkEnds << false << Status::SameUser
        << Outcome::AcceptedUnknownOwner << false
        << QStringList { "cannot be determined (the connection is not over IPv4)" };

    QTest::newRow("same user required: same user")
        << Mode::RequireSameUser << plkEnds << true << Status::SameUser << Outcome::Accepted << true
        << QStringList();
    QTest::newRow("same user required: another user")
        << Mode::RequireSameUser << plkEnds << true << Status::OtherUser
        << Outcome::RefusedOtherUser << true << otherUser;
    // An unknown owner is where the two asking modes part: the default accepts it, this one
    // refuses.
    QTest::newRow("same user required: unknown owner")
        << Mode::RequireSameUser << plkEnds << true << Status::Unknown
        << Outcome::RefusedUnknownOwner << true << refusedUnknown;
    QTest::newRow("same user required: peer gone")
        << Mode::RequireSameUser << plkEnds << true << Status::Gone << Outcome::RefusedPeerGone
        << true << QStringList();
    QTest::newRow("same user required: itself")
        << Mode::RequireSameUser << itself << true << Status::SameUser
        << Outcome::RefusedSelfConnection << false << selfConnection;
}

void tst_ZORSocketOwnerCheck::decision()
{
    QFETCH(Mode, mode);
    QFETCH(ZORSocketEndpoints, ends);
    QFETCH(bool, ipv4);
    QFETCH(Status, status);
    QFETCH(Outcome, outcome);
    QFETCH(bool, asked);
    QFETCH(QStringList, warning);

    int finds = 0;
    ZORSocketOwnerCheck check(std::make_unique<ScriptedLookup>(owner(status), &finds));
    check.setMode(mode);
    const WarningCatcher catcher;
    // A row without IPv4 hands judge() an empty optional, and its ends column goes unused.
    const ZORSocketOwnerCheck::Verdict verdict = check.judge(ipv4 ? std::optional(ends) : std::nullopt);

    QCOMPARE(verdict.outcome, outcome);
    // Exact count: asking twice for one verdict fails too.
    QCOMPARE(finds, asked ? 1 : 0);
    // A refusal says why, for the log line of the link's end.
    QCOMPARE(verdict.reason == nullptr, verdict.accepted());
    const QStringList warnings = catcher.warnings();
    if (warning.isEmpty()) {
        QCOMPARE(warnings, QStringList());
        return;
    }
    // Checked before the loop, since first() must not be called on an empty list.
    QCOMPARE(warnings.size(), 1);
    for (const QString &part : warning)
        QVERIFY2(warnings.first().contains(part), qPrintable(warnings.first()));
}

void tst_ZORSocketOwnerCheck::anotherUsersWarningLine_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("line");

    // The account texts as each platform's lookup writes them, with a name and without.
    const QString start = QStringLiteral("refused PLK at 127.0.0.1:4455: its end of the "
                                         "connection belongs to ");
    const QString process = QStringLiteral(", process 4242 (/opt/plk/bin/plk), not to this process's ");
    const QString end = QStringLiteral("; ZORPLKChatClient::setPeerCheck(PeerCheck::Off) accepts it");
    // The + binds tighter than <<, so each concatenation reaches the row as a single value, the
    // line column.
    QTest::newRow("Linux, named users")
        << "user \"guest\" (uid 1001)" << "user \"designer\" (uid 1000)"
        << start + "user \"guest\" (uid 1001)" + process + "user \"designer\" (uid 1000)" + end;
    QTest::newRow("Linux, uids without a name")
        << "uid 1001" << "uid 1000" << start + "uid 1001" + process + "uid 1000" + end;
    QTest::newRow("Windows, named users")
        << "user \"TOWER\\guest\" (S-1-5-21-1-2-3-1001)"
        << "user \"TOWER\\designer\" (S-1-5-21-1-2-3-1000)"
        << start + "user \"TOWER\\guest\" (S-1-5-21-1-2-3-1001)" + process
            + "user \"TOWER\\designer\" (S-1-5-21-1-2-3-1000)" + end;
    QTest::newRow("Windows, SIDs without a name")
        << "SID S-1-5-21-1-2-3-1001" << "SID S-1-5-21-1-2-3-1000"
        << start + "SID S-1-5-21-1-2-3-1001" + process + "SID S-1-5-21-1-2-3-1000" + end;
}

// The refusal's whole line, as the README shows it: each account named once.
void tst_ZORSocketOwnerCheck::anotherUsersWarningLine()
{
    QFETCH(QString, peer);
    QFETCH(QString, host);
    QFETCH(QString, line);

    ZORSocketOwner answer = owner(Status::OtherUser);
    answer.peerAccount = peer;
    answer.hostAccount = host;
    ZORSocketOwnerCheck check(std::make_unique<ScriptedLookup>(answer));
    const WarningCatcher catcher;
    // No setMode() here: a new check must refuse another user by itself.
    QCOMPARE(check.judge(plkEnds).outcome, Outcome::RefusedOtherUser);
    // Compares the entire list, so a second warning or any change of wording fails, where
    // decision() looks for fragments only.
    QCOMPARE(catcher.warnings(), QStringList { line });
}

// Relies on each check remembering its own reasons: decision() has already drawn a warning with
// this same reason from another instance in the same run.
void tst_ZORSocketOwnerCheck::unknownOwnerWarnsOncePerReason()
{
    ZORSocketOwner unknown = owner(Status::Unknown);
    auto lookup = std::make_unique<ScriptedLookup>(unknown);
    ZORSocketOwnerCheck check(std::move(lookup));
    const WarningCatcher catcher;
    // Three accepted verdicts with one reason give one warning.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(check.judge(plkEnds).outcome, Outcome::AcceptedUnknownOwner);
    QCOMPARE(catcher.warnings().size(), 1);

    ZORSocketOwnerCheck other(std::make_unique<ScriptedLookup>(
        ZORSocketOwner::unknown(QStringLiteral("OpenProcess failed with error 5"))));
    // This check has told its reason and stays silent, while the other one warns of its own: 1 + 0
    // + 1 = 2.
    check.judge(plkEnds);
    other.judge(plkEnds);
    QCOMPARE(catcher.warnings().size(), 2);
    // A refusal is never held back.
    check.setMode(Mode::RequireSameUser);
    // Both refusals warn although the reason is already known to this check: 2 + 2 = 4.
    check.judge(plkEnds);
    check.judge(plkEnds);
    QCOMPARE(catcher.warnings().size(), 4);
}


QTEST_GUILESS_MAIN(tst_ZORSocketOwnerCheck)
#include "tst_zorsocketownercheck.moc"
