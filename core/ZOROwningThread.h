// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef ZOROWNINGTHREAD_H
#define ZOROWNINGTHREAD_H

#include <QObject>
#include <QThread>

#include <atomic>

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

// Whether the calling thread owns owner: one comparison of two thread pointers. The
// benchmarks build a variant of the library without it (ZOR4_WITHOUT_THREAD_CHECK),
// to set its cost beside.
inline bool isOwning(const QObject *owner)
{
#ifdef ZOR4_WITHOUT_THREAD_CHECK
    Q_UNUSED(owner)
    return true;
#else
    return QThread::currentThread() == owner->thread();
#endif
}

// True on the thread that owns owner. Elsewhere: false, after the warning.
inline bool check(const QObject *owner, const char *call)
{
    if (Q_LIKELY(isOwning(owner)))
        return true;
    warnRefused(call, owner);
    return false;
}

// A key of the calling thread, unique among the running threads. On Linux with GCC
// the thread pointer, one register read; elsewhere Qt's thread handle.
inline quintptr currentThreadKey()
{
#if defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 11               \
    && (defined(__x86_64__) || defined(__aarch64__))
    return quintptr(__builtin_thread_pointer());
#else
    return quintptr(QThread::currentThreadId());
#endif
}

// The same for calls so cheap that asking Qt each time would show (two calls into
// QtCore): the owner's thread key, learnt on its first call from there and forgotten
// with forgetOwner() when the owner moves to another thread (QEvent::ThreadChange,
// sent on the old thread). Only the owning thread ever stores its own key there.
inline bool isOwning(const QObject *owner, std::atomic<quintptr> &ownerKey)
{
#ifdef ZOR4_WITHOUT_THREAD_CHECK
    Q_UNUSED(owner)
    Q_UNUSED(ownerKey)
    return true;
#else
    const quintptr self = currentThreadKey();
    if (Q_LIKELY(ownerKey.load(std::memory_order_relaxed) == self))
        return true;
    if (!isOwning(owner))
        return false;
    ownerKey.store(self, std::memory_order_relaxed);
    return true;
#endif
}

inline void forgetOwner(std::atomic<quintptr> &ownerKey)
{
    ownerKey.store(0, std::memory_order_relaxed);
}

inline bool check(const QObject *owner, std::atomic<quintptr> &ownerKey, const char *call)
{
    if (Q_LIKELY(isOwning(owner, ownerKey)))
        return true;
    warnRefused(call, owner);
    return false;
}

// A call queued from another thread reaches the owner through Qt's event queue,
// whose lock ThreadSanitizer cannot see into unless Qt itself was built with it. In
// such builds the hand-over is marked here, so that what the queued call carries
// is not reported as a race; elsewhere these cost nothing. The sender marks it once
// the posted event is complete, just before posting it; the receiver before it reads
// anything of the event (its class included).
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
