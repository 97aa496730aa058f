// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORCommandMgr.h"
#include "ZORCommandMgr_p.h"

#include "ZORAsyncCommandTimer_p.h"
#include "ZORCommandEvent_p.h"
#include "ZORLogging.h"
#include "ZOROwningThread.h"

#include <QCoreApplication>

#include <utility>

ZORCommandMgr &ZORCommandMgr::getInstance()
{
    static ZORCommandMgr instance;
    return instance;
}

ZORCommandMgr::ZORCommandMgr()
    : d(std::make_unique<ZORCommandMgrPrivate>(this))
{
}

ZORCommandMgr::~ZORCommandMgr()
{
    // Taken out first: a command's destructor may call back into this manager.
    const QMap<QString, IZORCommand *> commands = std::exchange(d->commands, {});
    for (IZORCommand *command : commands)
        delete command;
}

bool ZORCommandMgr::registerCommand(IZORCommand *command)
{
    if (!ZOROwningThread::check(this, d->ownerThread, "ZORCommandMgr::registerCommand"))
        return false;
    if (!command)
        return false;
    const QString &name = command->getCommandName();
    // A command renamed by copy assignment and registered again leaves its old entry;
    // two entries would destroy it twice.
    for (auto it = d->commands.begin(); it != d->commands.end();) {
        if (it.value() == command && it.key() != name)
            it = d->commands.erase(it);
        else
            ++it;
    }
    // The command this replaces is forgotten, not destroyed: callers may still hold it.
    const auto taken = d->commands.constFind(name);
    if (taken != d->commands.constEnd() && taken.value() != command)
        ZOR4_DEBUG(zor4Commands).noquote() << "registered" << name << "replacing another command";
    else
        ZOR4_DEBUG(zor4Commands).noquote() << "registered" << name;
    d->commands.insert(name, command);
    return true;
}

bool ZORCommandMgr::unRegisterCommand(const QString &name)
{
    if (!ZOROwningThread::check(this, d->ownerThread, "ZORCommandMgr::unRegisterCommand"))
        return false;
    IZORCommand *command = d->commands.take(name);
    if (!command) {
        ZOR4_INFO(zor4Commands).noquote() << "unregister: no command named" << name;
        return false;
    }
    ZOR4_DEBUG(zor4Commands).noquote() << "unregistered" << name;
    delete command;
    return true;
}

IZORCommand *ZORCommandMgr::getCommand(const QString &name) const
{
    if (!ZOROwningThread::check(this, d->ownerThread, "ZORCommandMgr::getCommand"))
        return nullptr;
    return d->commands.value(name, nullptr);
}

bool ZORCommandMgr::sendCommand(const QString &name)
{
    return sendCommand(name, ZORCommandParam());
}

bool ZORCommandMgr::sendCommand(const QString &name, const ZORCommandParam &params)
{
    if (!ZOROwningThread::check(this, d->ownerThread, "ZORCommandMgr::sendCommand"))
        return false;
    IZORCommand *command = d->commands.value(name, nullptr);
    if (!command) {
        ZOR4_INFO(zor4Commands).noquote() << "send: no command named" << name;
        return false;
    }
    ZOR4_DEBUG(zor4Commands).noquote() << "running" << name;
    // Nothing of the command is touched afterwards: execute may unregister it.
    command->execute(params);
    return true;
}

bool ZORCommandMgr::postCommand(const QString &name, int delay)
{
    return postCommand(name, ZORCommandParam(), delay);
}

bool ZORCommandMgr::postCommand(const QString &name, const ZORCommandParam &params, int delay)
{
    if (Q_UNLIKELY(!ZOROwningThread::isOwning(this, d->ownerThread)))
        return d->postFromAnotherThread(name, params, delay);
    if (!d->commands.contains(name)) {
        ZOR4_INFO(zor4Commands).noquote() << "post: no command named" << name;
        return false;
    }
    if (delay <= 0) {
        ZOR4_DEBUG(zor4Commands).noquote() << "posted" << name;
        // Posted, never run here, even from the manager's own thread; the event loop
        // owns and deletes the event.
        QCoreApplication::postEvent(this, new ZORCommandEvent(name, params),
                                    Qt::NormalEventPriority);
    } else {
        ZOR4_DEBUG(zor4Commands).noquote().nospace()
            << "posted " << name << " to run in " << delay << " ms";
        (new ZORAsyncCommandTimer(name, params, this))->start(delay, delay);
    }
    return true;
}

void ZORCommandMgrPrivate::postDue(const QString &name, const ZORCommandParam &params, int delayMs)
{
    if (Q_UNLIKELY(!ZOROwningThread::isOwning(q, ownerThread))) {
        // Queued by a manager of another thread: the name is looked up on delivery.
        auto *const event = new ZORCommandEvent(name, params, delayMs);
        ZOROwningThread::handOver(q);
        QCoreApplication::postEvent(q, event, Qt::NormalEventPriority);
        return;
    }
    if (!commands.contains(name)) {
        ZOR4_INFO(zor4Commands).noquote().nospace()
            << "delayed " << name << " is due, but no command is named so: dropped";
        return;
    }
    QCoreApplication::postEvent(
        q, new ZORCommandEvent(name, params, delayMs), Qt::NormalEventPriority);
}

bool ZORCommandMgrPrivate::postFromAnotherThread(
    const QString &name, const ZORCommandParam &params, int delay)
{
    // The registry belongs to the manager's thread: the name is looked up there only.
    // A delay runs there too (this thread may have no event loop), counted from now.
    auto *const event = delay <= 0
        ? new ZORCommandEvent(name, params)
        : new ZORCommandEvent(name, params, QDeadlineTimer(delay, Qt::PreciseTimer), delay);
    if (delay <= 0)
        ZOR4_DEBUG(zor4Commands).noquote() << "posted" << name << "from another thread";
    else
        ZOR4_DEBUG(zor4Commands).noquote().nospace()
            << "posted " << name << " from another thread to run in " << delay << " ms";
    ZOROwningThread::handOver(q); // the event is complete
    QCoreApplication::postEvent(q, event, Qt::NormalEventPriority);
    return true;
}

bool ZORCommandMgr::event(QEvent *e)
{
    ZOROwningThread::takeOver(this); // the event may come from another thread
    if (e->type() == QEvent::ThreadChange)
        ZOROwningThread::forgetOwner(d->ownerThread);
    const auto *commandEvent = dynamic_cast<const ZORCommandEvent *>(e);
    if (!commandEvent)
        return QObject::event(e);
    if (const std::optional<QDeadlineTimer> &due = commandEvent->due()) {
        (new ZORAsyncCommandTimer(commandEvent->commandName(), commandEvent->params(), this))
            ->start(int(due->remainingTime()), commandEvent->delayMs());
        return true;
    }
    // Consumed even when the name has gone since it was posted.
    if (IZORCommand *command = d->commands.value(commandEvent->commandName(), nullptr)) {
        if (commandEvent->delayMs() > 0)
            ZOR4_DEBUG(zor4Commands).noquote().nospace()
                << "running " << commandEvent->commandName() << ", delayed "
                << commandEvent->delayMs() << " ms";
        else
            ZOR4_DEBUG(zor4Commands).noquote() << "running posted" << commandEvent->commandName();
        command->execute(commandEvent->params());
    } else {
        ZOR4_INFO(zor4Commands).noquote()
            << "posted" << commandEvent->commandName() << ": no longer registered, dropped";
    }
    return true;
}
