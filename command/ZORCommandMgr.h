#ifndef ZORCOMMANDMGR_H
#define ZORCOMMANDMGR_H

#include "zor4socket_export.h"
#include "IZORCommand.h"
#include "ZORCommandParam.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>

class QEvent;

// The registry of named commands, reached through getInstance(). It owns the
// commands registered with it and runs them by name: at once (sendCommand), or from
// its thread's event loop (postCommand), optionally after a delay. A queued command
// is looked up again by name when it runs.
//
// No locks: a manager belongs to its thread (for the process-wide instance, the thread
// that first calls getInstance()). postCommand() may be called from any thread; every
// other call from another thread does nothing, returns its failure value (false, or a
// null pointer) and prints a warning naming the call and both threads. A command
// refused by registerCommand() stays the caller's.
class ZOR4SOCKET_EXPORT ZORCommandMgr : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ZORCommandMgr)
public:
    // Created on the first call, on the calling thread.
    static ZORCommandMgr &getInstance();

    ZORCommandMgr();
    // Destroys the commands still registered, in ascending name order.
    ~ZORCommandMgr() override;

    // Enters the command under its current name and takes ownership. A command
    // already registered under that name is forgotten, not destroyed: its owner must
    // delete it. False for a null pointer.
    bool registerCommand(IZORCommand *command);
    // Destroys the command and removes its entry; false if the name is not registered.
    bool unRegisterCommand(const QString &name);
    // The command, still owned by the manager, or a null pointer.
    IZORCommand *getCommand(const QString &name) const;

    // Run the command now, on the calling thread; false if the name is not registered.
    bool sendCommand(const QString &name);
    bool sendCommand(const QString &name, const ZORCommandParam &params);

    // Queue the command with a copy of the bag: posted at once for a delay of 0 or
    // less, else after delay milliseconds. True means queued, not run; a command
    // whose name is gone by then is dropped silently. The command runs on the
    // manager's thread, and so does its delay, from whichever thread it was queued.
    // A command still queued when the manager is destroyed is freed without running.
    // From another thread the registry is not read: the result is true, and the name
    // is looked up on the manager's thread only.
    bool postCommand(const QString &name, int delay);
    bool postCommand(const QString &name, const ZORCommandParam &params, int delay);

    // Runs a queued command; other events go to QObject::event.
    bool event(QEvent *e) override;

private:
    friend class ZORAsyncCommandTimer;
    bool postFromAnotherThread(const QString &name, const ZORCommandParam &params, int delay);
    // A delayed command whose time has come: posted as if with delay 0, logged as due.
    void postDue(const QString &name, const ZORCommandParam &params, int delayMs);

    QMap<QString, IZORCommand *> m_commands;
    mutable std::atomic<quintptr> m_ownerThread { 0 }; // its key, learnt on its first call
};

#endif
