#include "ProcessMemory.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QObject>

#include <unordered_set>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOR4_FAULTS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZOR4_FAULTS_ASAN 1
#endif

#ifdef ZOR4_FAULTS_ASAN
// A freed block stays in AddressSanitizer's quarantine (256 MB by default) and in
// resident memory; the memory bounds of these tests need a small one. ASAN_OPTIONS
// still overrides this.
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options()
{
    return "quarantine_size_mb=16";
}
#endif

// Qt's hook table for debugging tools, exported by QtCore; its layout is versioned and
// stable, but declared only in a private header.
extern quintptr Q_CORE_EXPORT qtHookData[];

namespace {

enum HookIndex { HookDataSize = 1, AddQObject = 3, RemoveQObject = 4 };

// Never destroyed: objects go on being destroyed during static destruction.
struct TrackedObjects
{
    QMutex mutex;
    std::unordered_set<QObject *> alive;
};
TrackedObjects &trackedObjects()
{
    static TrackedObjects *const tracked = new TrackedObjects;
    return *tracked;
}

void objectAdded(QObject *object)
{
    TrackedObjects &tracked = trackedObjects();
    const QMutexLocker lock(&tracked.mutex);
    tracked.alive.insert(object);
}

void objectRemoved(QObject *object)
{
    TrackedObjects &tracked = trackedObjects();
    const QMutexLocker lock(&tracked.mutex);
    tracked.alive.erase(object);
}

qint64 statusField(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace

namespace ProcessMemory {

qint64 residentBytes() { return statusField("VmRSS"); }

qint64 peakResidentBytes() { return statusField("VmHWM"); }

bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

int openFileDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                   .size());
}

void trimHeap()
{
#if defined(__GLIBC__) && !defined(ZOR4_FAULTS_ASAN)
    malloc_trim(0);
#endif
}

bool underSanitizer()
{
#ifdef ZOR4_FAULTS_ASAN
    return true;
#else
    return false;
#endif
}

void trackObjects()
{
    trackedObjects();
    if (qtHookData[HookDataSize] <= RemoveQObject)
        qFatal("this Qt has no object hooks");
    qtHookData[AddQObject] = reinterpret_cast<quintptr>(&objectAdded);
    qtHookData[RemoveQObject] = reinterpret_cast<quintptr>(&objectRemoved);
}

int liveObjects(const char *className)
{
    TrackedObjects &tracked = trackedObjects();
    const QMutexLocker lock(&tracked.mutex);
    int count = 0;
    for (const QObject *object : tracked.alive)
        count += object->inherits(className) ? 1 : 0;
    return count;
}

} // namespace ProcessMemory
