// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// zor4socket-selftest: checks, on the machine it runs on, what the library's link
// depends on that no test can show from another system, and prints a report to paste
// into an issue. Run it from the folder it is installed in, with plk-peer beside it.

#include "SelfTestChecks.h"
#include "SelfTestReport.h"

#include <ZOR4Socket/ZOR4Socket.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <cstdio>

namespace {

using Status = ZORSocketOwner::Status;

#ifdef _WIN32
// A constant rather than an #ifdef at the point of use, so both hint texts in main() are compiled
// on every system.
const bool Windows = true;
#else
const bool Windows = false;
#endif

} // namespace

// Arguments are settled first, so a bad one ends the run with status 2 before any check starts.
// The checks then run one after another into a single report, which is printed and, if asked for,
// written to a file as well.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zor4socket-selftest"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZOR4SOCKET_VERSION_STR));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Checks the link's connects and its peer check on this machine and prints a report\n"
        "to paste into an issue. Each line says passed, failed or not arranged.\n"
        "Exit status: 0 nothing failed, 1 a check failed, 2 bad arguments."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption elevated(QStringLiteral("elevated"),
        QStringLiteral("Port of a plk-peer of this user run as administrator (elevated)."),
        QStringLiteral("PORT"));
    const QCommandLineOption otherUser(QStringLiteral("other-user"),
        QStringLiteral("Port of a plk-peer run by another user (runas /user:NAME)."), QStringLiteral("PORT"));
    const QCommandLineOption service(QStringLiteral("service"),
        QStringLiteral("Port of a plk-peer run as a service (another account, e.g. LocalService)."),
        QStringLiteral("PORT"));
    const QCommandLineOption plkPeer(QStringLiteral("plk-peer"),
        QStringLiteral("The plk-peer program (default: the one beside this program)."),
        QStringLiteral("FILE"));
    const QCommandLineOption out(QStringLiteral("out"),
        QStringLiteral("Also write the report to FILE."), QStringLiteral("FILE"));
    parser.addOptions({ elevated, otherUser, service, plkPeer, out });
    // parse() only reports errors, where process() would exit by itself with its own status. A
    // stray positional argument leaves errorText() empty, so just a blank line and the help are
    // printed.
    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "%s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        return 2;
    }
    // parse() does not act on these two options, so they are answered here. Help wins when both
    // are given.
    if (parser.isSet(help) || parser.isSet(version)) {
        const QString text = parser.isSet(help)
            ? parser.helpText()
            : QStringLiteral("zor4socket-selftest %1\n").arg(QStringLiteral(ZOR4SOCKET_VERSION_STR));
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    // 0 stands for a port that was not given, which arrangedPlk() takes as not arranged. That is
    // why a 0 on the command line is refused below.
    quint16 ports[3] = {};
    // The order here fixes the indexes used in the arrangedPlk() calls: 0 elevated, 1 other user,
    // 2 service.
    const QCommandLineOption *portOptions[3] = { &elevated, &otherUser, &service };
    for (int i = 0; i < 3; ++i) {
        if (!parser.isSet(*portOptions[i]))
            continue;
        bool ok = false;
        const uint port = parser.value(*portOptions[i]).toUInt(&ok);
        // The range is tested on the wider uint, before the cast: 70000 would otherwise become
        // port 4464 (70000 - 65536). Text that is no number, such as "abc", leaves ok false.
        if (!ok || port == 0 || port > 65535) {
            std::fprintf(stderr, "--%s wants a port, 1 to 65535\n",
                qPrintable(portOptions[i]->names().constFirst()));
            return 2;
        }
        ports[i] = quint16(port);
    }
    // Installed, plk-peer is beside this program; in a build tree, where it was built.
    QString peerPath = parser.value(plkPeer);
    // A path given with --plk-peer is used as it stands; only the default is searched for.
    if (peerPath.isEmpty()) {
        const QDir here(QCoreApplication::applicationDirPath());
        peerPath = here.filePath(QStringLiteral(ZOR4_PLK_PEER_NAME));
        if (!QFile::exists(peerPath))
            peerPath = QDir::cleanPath(here.filePath(
                QStringLiteral(ZOR4_PLK_PEER_BUILT_DIR "/" ZOR4_PLK_PEER_NAME)));
    }

    SelfTestReport report;
    // The two Qt versions can differ: the first is fixed at compile time, the second comes from
    // the Qt library loaded at run time.
    report.header(QStringLiteral("zor4socket-selftest %1 (Qt %2 built, %3 running)")
                      .arg(QStringLiteral(ZOR4SOCKET_VERSION_STR), QStringLiteral(QT_VERSION_STR),
                          QLatin1String(qVersion())));
    report.header(QStringLiteral("system: %1, kernel %2 %3, %4")
                      .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(),
                          QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture()));
    // The checks keep a reference to the report, so it must be declared before them and outlive
    // them.
    SelfTestChecks checks(report, peerPath);
    checks.refusedConnect();
    checks.nonBlockingConnect();
    checks.sameUserPlk();
    // An elevated process of this user is still this user's; a service runs under an
    // account of its own.
    const auto arrange = [](const char *how) {
        // This only chooses the hint; a port that was passed goes to arrangedPlk() on any system.
        return Windows ? QString::fromLatin1(how) : QStringLiteral("a Windows check; pass the port to run it");
    };
    checks.arrangedPlk(QStringLiteral("peer check, elevated PLK"), ports[0], Status::SameUser,
        arrange("start plk-peer --port N from an administrator prompt, then pass --elevated N"));
    checks.arrangedPlk(QStringLiteral("peer check, PLK of another user"), ports[1], Status::OtherUser,
        arrange("start runas /user:OTHER \"plk-peer --port N\", then pass --other-user N"));
    checks.arrangedPlk(QStringLiteral("peer check, PLK as a service"), ports[2], Status::OtherUser,
        arrange("run plk-peer --port N as a service (another account), then pass --service N"));

    // Encoded once, so that size() counts bytes, as both fwrite() and the comparison with
    // file.write() need.
    const QByteArray text = report.text().toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    // Puts the report out before a possible error message about the file, and before that error
    // ends the run.
    std::fflush(stdout);
    if (parser.isSet(out)) {
        QFile file(parser.value(out));
        // A report that cannot be written gives status 1 even when no check failed.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(parser.value(out)));
            return 1;
        }
    }
    // Checks that were not arranged do not count as failures, so a run without any ports can still
    // return 0.
    return report.anyFailed() ? 1 : 0;
}
