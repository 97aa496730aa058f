#ifndef ZOROWNINGTHREAD_H
#define ZOROWNINGTHREAD_H

#include <QObject>
#include <QThread>

// Internal. The guard of the calls that must come from the thread owning an object:
// the chat client's, the link worker's and the command manager's. Those objects hold
// no locks, so a call from any other thread is refused rather than run.
namespace ZOROwningThread {

// Prints one warning naming the refused call, the owning and the calling thread.
void warnRefused(const char *call, const QObject *owner);

// True on the thread that owns owner. Elsewhere: false, after the warning. One
// comparison of two thread pointers on the owning thread.
inline bool check(const QObject *owner, const char *call)
{
    if (Q_LIKELY(QThread::currentThread() == owner->thread()))
        return true;
    warnRefused(call, owner);
    return false;
}

// The object whose thread owns the waiting acceptors: the chat client once it exists,
// before that the application object; null without either.
const QObject *acceptorOwner();

} // namespace ZOROwningThread

#endif
