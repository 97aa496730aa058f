#ifndef ZOROWNINGTHREAD_H
#define ZOROWNINGTHREAD_H

#include <QObject>
#include <QThread>

#if defined(__SANITIZE_THREAD__)
#define ZOR4_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZOR4_TSAN 1
#endif
#endif
#ifdef ZOR4_TSAN
#include <sanitizer/tsan_interface.h>
#endif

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

// A call queued from another thread reaches the owner through Qt's event queue,
// whose lock ThreadSanitizer cannot see into unless Qt itself was built with it. In
// such builds the hand-over is marked here, so that what the queued call carries
// is not reported as a race; elsewhere these cost nothing.
inline void handOver(const QObject *owner)
{
#ifdef ZOR4_TSAN
    __tsan_release(const_cast<QObject *>(owner));
#else
    Q_UNUSED(owner)
#endif
}

inline void takeOver(const QObject *owner)
{
#ifdef ZOR4_TSAN
    __tsan_acquire(const_cast<QObject *>(owner));
#else
    Q_UNUSED(owner)
#endif
}

// The object whose thread owns the waiting acceptors: the chat client once it exists,
// before that the application object; null without either.
const QObject *acceptorOwner();

} // namespace ZOROwningThread

#endif
