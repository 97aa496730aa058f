// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// The process-wide manager is destroyed by static destruction, after main() has
// returned, so no QtTest function can watch it: this program checks it from a static
// object made before the manager, whose destructor therefore runs after the manager's.
#include "IZORCommand.h"
#include "ZORCommandMgr.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

struct ExitCheck
{
    QStringList destroyed;
    QStringList forgottenAlive{ "forgotten" };
    QStringList ran;
    ZORCommandParam pending; // shared with a delayed command that never came due

    ~ExitCheck()
    {
        const QStringList expected{ "A", "B", "_", "a", "ab" };
        std::printf("destroyed at exit: %s\n", qPrintable(destroyed.join(' ')));
        if (destroyed != expected || forgottenAlive.isEmpty()) {
            std::printf("expected: %s, the forgotten command alive\n",
                        qPrintable(expected.join(' ')));
            std::abort();
        }
        // Freed with the manager, without running (LeakSanitizer also sees the rest of
        // the delayed command).
        if (!ran.isEmpty() || !pending.isDetached()) {
            std::printf("the delayed command pending at exit %s\n",
                ran.isEmpty() ? "was not freed" : "ran");
            std::abort();
        }
    }
};

ExitCheck &check()
{
    static ExitCheck instance;
    return instance;
}

class Recorder : public IZORCommand
{
public:
    Recorder(const QString &name, const QString &tag) : IZORCommand(name), m_tag(tag) { }
    ~Recorder() override
    {
        check().destroyed << m_tag;
        check().forgottenAlive.removeAll(m_tag);
    }
    void execute(const ZORCommandParam &) override { check().ran << m_tag; }

private:
    QString m_tag;
};

} // namespace

int main(int argc, char *argv[])
{
#ifdef _WIN32
    // The manager lives in the DLL, whose statics are destroyed when it is unloaded,
    // after the program's own: the check would be gone before the manager.
    std::printf("skipped: the program's statics are destroyed before the DLL's\n");
    return 77;
#endif
    check(); // before the manager, so that it is destroyed after it
    ZORCommandMgr &commands = ZORCommandMgr::getInstance();
    for (const char *name : { "b", "B", "_", "A", "ab" })
        commands.registerCommand(new Recorder(name, name));
    commands.unRegisterCommand("b");
    check().destroyed.clear();
    // Replaced under its name, so forgotten: the manager must not destroy it. The
    // static pointer keeps it reachable for the leak checker.
    static Recorder *const forgotten = new Recorder("a", "forgotten");
    commands.registerCommand(forgotten);
    commands.registerCommand(new Recorder("a", "a"));

    // A delayed command still pending when the application quits: freed at exit with
    // the manager, without running.
    {
        QCoreApplication app(argc, argv);
        check().pending.addParam(QStringLiteral("n"), 1);
        commands.postCommand(QStringLiteral("ab"), check().pending, 1000);
        QTimer::singleShot(50, &app, &QCoreApplication::quit);
        app.exec();
    }
    return 0;
}
