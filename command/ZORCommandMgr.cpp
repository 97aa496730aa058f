#include "ZORCommandMgr.h"

#include "ZORAsyncCommandTimer.h"
#include "ZORCommandEvent.h"
#include "ZOROwningThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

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
    m_commands.insert(name, command);
    return true;
}

bool ZORCommandMgr::unRegisterCommand(const QString &name)
{
    if (!ZOROwningThread::check(this, m_ownerThread, "ZORCommandMgr::unRegisterCommand"))
        return false;
    IZORCommand *command = m_commands.take(name);
    if (!command)
        return false;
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
    if (!command)
        return false;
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
    if (!m_commands.contains(name))
        return false;
    if (delay <= 0) {
        // Posted, never run here, even from the manager's own thread; the event loop
        // owns and deletes the event.
        QCoreApplication::postEvent(this, new ZORCommandEvent(name, params),
                                    Qt::NormalEventPriority);
    } else {
        (new ZORAsyncCommandTimer(name, params))->start(delay);
    }
    return true;
}

bool ZORCommandMgr::postFromAnotherThread(
    const QString &name, const ZORCommandParam &params, int delay)
{
    // The registry belongs to the manager's thread: the name is looked up there only.
    ZOROwningThread::handOver(this);
    if (delay <= 0) {
        QCoreApplication::postEvent(
            this, new ZORCommandEvent(name, params), Qt::NormalEventPriority);
        return true;
    }
    // The delay runs on the manager's thread too: this one may have no event loop. It
    // counts from now, not from when the manager's thread takes the command over.
    const QDeadlineTimer due(delay, Qt::PreciseTimer);
    QMetaObject::invokeMethod(
        this,
        [this, name, params, due] {
            ZOROwningThread::takeOver(this);
            (new ZORAsyncCommandTimer(name, params))->start(int(due.remainingTime()));
        },
        Qt::QueuedConnection);
    return true;
}

bool ZORCommandMgr::event(QEvent *e)
{
    if (e->type() == QEvent::ThreadChange)
        ZOROwningThread::forgetOwner(m_ownerThread);
    const auto *commandEvent = dynamic_cast<const ZORCommandEvent *>(e);
    if (!commandEvent)
        return QObject::event(e);
    ZOROwningThread::takeOver(this); // posted from another thread, perhaps
    // Consumed even when the name has gone since it was posted.
    if (IZORCommand *command = m_commands.value(commandEvent->commandName(), nullptr))
        command->execute(commandEvent->params());
    return true;
}
