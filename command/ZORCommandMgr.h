// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZORCOMMANDMGR_H
#define ZORCOMMANDMGR_H

#include "zor4socket_export.h"
#include "IZORCommand.h"
#include "ZORCommandParam.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <atomic> // not used here any more; kept for hosts that took it from this header
#include <memory>

class QEvent;
class ZORCommandMgrPrivate;

/// \brief The registry of named commands, reached through getInstance().
///
/// It owns the commands registered with it and runs them by name: at once
/// (sendCommand()), or from its thread's event loop (postCommand()), optionally after a
/// delay. A queued command is looked up again by name when it runs.
///
/// \par Threads
/// No locks: a manager belongs to its thread (for the process-wide instance, the
/// thread that first calls getInstance()). postCommand() may be called from any thread;
/// every other call from another thread does nothing, returns its failure value
/// (\c false, or a null pointer) and prints one warning naming the call and both
/// threads.
///
/// \par Lifetime
/// The process-wide instance lives until the library is unloaded, longer than any
/// window of the host: a command that holds a pointer to a window is unregistered in
/// that window's destructor. On Windows it is a static of the DLL, destroyed after the
/// program's own statics at process end, so a command still registered then must not
/// touch them in its destructor: unregister such commands before \c main() returns.
/// See \ref commands "Named commands".
///
/// Its state sits behind a private pointer, so that a later minor release can add to
/// it without changing the class's size.
class ZOR4SOCKET_EXPORT ZORCommandMgr : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ZORCommandMgr)
public:
    /// \brief The process-wide manager, created on the first call.
    /// \return The instance, which belongs to the thread of that first call: make it on
    ///         the interface thread.
    static ZORCommandMgr &getInstance();

    /// \brief Builds an empty manager owned by the calling thread. Hosts use
    /// getInstance(); delayed commands always come back through that instance.
    ZORCommandMgr();
    /// \brief Destroys the commands still registered, in ascending name order (by
    /// UTF-16 code unit).
    ~ZORCommandMgr() override;

    /// \brief Enters the command under its current name and takes ownership.
    ///
    /// A command already registered under that name is forgotten, not destroyed: its
    /// owner must delete it (or unregister the name first, which destroys it).
    /// Registering the same object again under its name is harmless.
    /// \param command Owned by the manager once this returns true; refused (null, or
    ///        from another thread), it stays the caller's.
    /// \return True when registered; false for a null pointer or from another thread.
    bool registerCommand(IZORCommand *command);
    /// \brief Destroys the command registered under \a name and removes its entry.
    /// \param name The command's name.
    /// \return False if the name is not registered, or from another thread.
    bool unRegisterCommand(const QString &name);
    /// \brief Looks a command up.
    /// \param name The command's name.
    /// \return The command, still owned by the manager; null when the name is not
    ///         registered, or from another thread.
    IZORCommand *getCommand(const QString &name) const;

    /// \brief Runs the command now, on the calling thread, with an empty bag.
    /// \param name The command's name.
    /// \return False if the name is not registered, or from another thread.
    bool sendCommand(const QString &name);
    /// \brief Runs the command now, on the calling thread, with the caller's own bag
    /// (not a copy). An exception thrown by IZORCommand::execute() passes out unchanged.
    /// \param name The command's name.
    /// \param params Handed to IZORCommand::execute().
    /// \return False if the name is not registered, or from another thread.
    bool sendCommand(const QString &name, const ZORCommandParam &params);

    /// \brief Queues the command with an empty bag; see the overload with a bag.
    /// \param name The command's name, looked up when the command runs.
    /// \param delay Milliseconds; 0 or less posts it at once.
    /// \return True: queued, not run.
    bool postCommand(const QString &name, int delay);
    /// \brief Queues the command with a copy of the bag (a reference count, not a copy
    /// of the tree), to run on the manager's thread; any thread may call it.
    ///
    /// With a delay of 0 or less the command is posted to the manager's event loop at
    /// once; it never runs inside this call, not even on the manager's own thread.
    /// Otherwise it is posted when \a delay milliseconds have passed, counted from the
    /// call, the delay too running on the manager's thread. Posted commands run in the
    /// order in which they were posted. A queued command carries its name, not the
    /// command: it runs whatever is registered under the name when it is delivered,
    /// and nothing, silently, when the name has gone. A command still queued when the
    /// manager is destroyed is freed without running.
    /// \param name The command's name, looked up when the command runs.
    /// \param params Copied; pointer values in it are not owned, and what they point to
    ///        must live until the command has run.
    /// \param delay Milliseconds; 0 or less posts it at once.
    /// \return True: queued, not run. From another thread the registry is not read,
    ///         so the result is true and the name is checked on the manager's thread.
    bool postCommand(const QString &name, const ZORCommandParam &params, int delay);

    /// \brief Runs a queued command; other events go to QObject::event().
    /// \param e The event.
    /// \return Whether the event was handled.
    bool event(QEvent *e) override;

private:
    friend class ZORCommandMgrPrivate;
    std::unique_ptr<ZORCommandMgrPrivate> const d;
};

#endif
