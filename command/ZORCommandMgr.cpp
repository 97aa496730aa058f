#include "ZORCommandMgr.h"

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

ZORCommandMgr::ZORCommandMgr() = default;

ZORCommandMgr::~ZORCommandMgr()
{
    // Taken out first: a command's destructor may call back into this manager.
    const QMap<QString, IZORCommand *> commands = std::exchange(m_commands, {});
    for (IZORCommand *command : commands)
        delete command;
}

bool ZORCommandMgr::registerCommand(IZORCommand *command)
{
    if (!ZOROwningThread::check(this, m_ownerThread, "ZORCommandMgr::registerCommand"))
        return false;
    if (!command)
        return false;
    const QString &name = command->getCommandName();
    // A command renamed by copy assignment and registered again leaves its old entry;
    // two entries would destroy it twice.
    for (auto it = m_commands.begin(); it != m_commands.end();) {
        if (it.value() == command && it.key() != name)
            it = m_commands.erase(it);
        else
            ++it;
    }
    // The command this replaces is forgotten, not destroyed: callers may still hold it.
    const auto taken = m_commands.constFind(name);
    if (taken != m_commands.constEnd() && taken.value() != command)
        ZOR4_DEBUG(zor4Commands).noquote() << "registered" << name << "replacing another command";
    else
        ZOR4_DEBUG(zor4Commands).noquote() << "registered" << name;
    m_commands.insert(name, command);
    return true;
}

bool ZORCommandMgr::unRegisterCommand(const QString &name)
{
    if (!ZOROwningThread::check(this, m_ownerThread, "ZORCommandMgr::unRegisterCommand"))
        return false;
    IZORCommand *command = m_commands.take(name);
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
    if (!ZOROwningThread::check(this, m_ownerThread, "ZORCommandMgr::getCommand"))
        return nullptr;
    return m_commands.value(name, nullptr);
}

bool ZORCommandMgr::sendCommand(const QString &name)
{
    return sendCommand(name, ZORCommandParam());
}

bool ZORCommandMgr::sendCommand(const QString &name, const ZORCommandParam &params)
{
    if (!ZOROwningThread::check(this, m_ownerThread, "ZORCommandMgr::sendCommand"))
        return false;
    IZORCommand *command = m_commands.value(name, nullptr);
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
    if (Q_UNLIKELY(!ZOROwningThread::isOwning(this, m_ownerThread)))
        return postFromAnotherThread(name, params, delay);
    if (!m_commands.contains(name)) {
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

void ZORCommandMgr::postDue(const QString &name, const ZORCommandParam &params, int delayMs)
{
    if (Q_UNLIKELY(!ZOROwningThread::isOwning(this, m_ownerThread))) {
        // Queued by a manager of another thread: the name is looked up on delivery.
        auto *const event = new ZORCommandEvent(name, params, delayMs);
        ZOROwningThread::handOver(this);
        QCoreApplication::postEvent(this, event, Qt::NormalEventPriority);
        return;
    }
    if (!m_commands.contains(name)) {
        ZOR4_INFO(zor4Commands).noquote().nospace()
            << "delayed " << name << " is due, but no command is named so: dropped";
        return;
    }
    QCoreApplication::postEvent(
        this, new ZORCommandEvent(name, params, delayMs), Qt::NormalEventPriority);
}

bool ZORCommandMgr::postFromAnotherThread(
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
    ZOROwningThread::handOver(this); // the event is complete
    QCoreApplication::postEvent(this, event, Qt::NormalEventPriority);
    return true;
}

bool ZORCommandMgr::event(QEvent *e)
{
    ZOROwningThread::takeOver(this); // the event may come from another thread
    if (e->type() == QEvent::ThreadChange)
        ZOROwningThread::forgetOwner(m_ownerThread);
    const auto *commandEvent = dynamic_cast<const ZORCommandEvent *>(e);
    if (!commandEvent)
        return QObject::event(e);
    if (const std::optional<QDeadlineTimer> &due = commandEvent->due()) {
        (new ZORAsyncCommandTimer(commandEvent->commandName(), commandEvent->params(), this))
            ->start(int(due->remainingTime()), commandEvent->delayMs());
        return true;
    }
    // Consumed even when the name has gone since it was posted.
    if (IZORCommand *command = m_commands.value(commandEvent->commandName(), nullptr)) {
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
