// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ProcessMemory.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QObject>

#include <unordered_set>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <malloc.h>
#include <psapi.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>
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

#ifdef _WIN32

namespace {

PROCESS_MEMORY_COUNTERS memoryCounters()
{
    PROCESS_MEMORY_COUNTERS counters {};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

// The working set: what resident memory is on Linux.
qint64 workingSetBytes()
{
    const PROCESS_MEMORY_COUNTERS counters = memoryCounters();
    return counters.cb ? qint64(counters.WorkingSetSize) : -1;
}

// Windows keeps a peak that cannot be reset, so the peak since resetPeak() is
// sampled every millisecond on a thread of its own.
struct PeakSampler
{
    std::atomic<qint64> peak { 0 };
    std::atomic<bool> started { false };

    void restart()
    {
        peak = workingSetBytes();
        if (started.exchange(true))
            return;
        // Detached: it samples until the process ends.
        std::thread([this] {
            for (;;) {
                const qint64 now = workingSetBytes();
                qint64 seen = peak.load();
                while (now > seen && !peak.compare_exchange_weak(seen, now)) { }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }).detach();
    }
};

PeakSampler &sampler()
{
    static PeakSampler *const instance = new PeakSampler; // outlives its thread
    return *instance;
}

// This process's entries in the system's handle table. Wine answers
// GetProcessHandleCount() with 0, but keeps this table.
int handlesInSystemTable()
{
    struct Entry
    {
        USHORT processId;
        USHORT creatorBackTraceIndex;
        UCHAR objectType;
        UCHAR attributes;
        USHORT handle;
        PVOID object;
        ULONG grantedAccess;
    };
    struct Table
    {
        ULONG count;
        Entry entries[1];
    };
    using Query = LONG(NTAPI *)(ULONG, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return -1;
    const ULONG SystemHandleInformation = 16;
    const LONG InfoLengthMismatch = LONG(0xC0000004);
    std::vector<char> buffer(1 << 20);
    LONG status;
    while ((status = query(SystemHandleInformation, buffer.data(), ULONG(buffer.size()), nullptr))
        == InfoLengthMismatch)
        buffer.resize(buffer.size() * 2);
    if (status != 0)
        return -1;
    const auto *table = reinterpret_cast<const Table *>(buffer.data());
    const USHORT self = USHORT(GetCurrentProcessId());
    int count = 0;
    for (ULONG i = 0; i < table->count; ++i)
        count += table->entries[i].processId == self;
    return count;
}

} // namespace

namespace ProcessMemory {

qint64 residentBytes() { return workingSetBytes(); }

qint64 peakResidentBytes() { return qMax(sampler().peak.load(), workingSetBytes()); }

bool resetPeak()
{
    sampler().restart();
    return true;
}

// Handles play the part of file descriptors.
int openFileDescriptors()
{
    DWORD handles = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles > 0)
        return int(handles);
    return handlesInSystemTable();
}

void trimHeap() { _heapmin(); }

Usage ofProcess(qint64 pid)
{
    Usage usage;
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, DWORD(pid));
    if (!process)
        return usage;
    PROCESS_MEMORY_COUNTERS counters {};
    if (GetProcessMemoryInfo(process, &counters, sizeof counters)) {
        usage.resident = qint64(counters.WorkingSetSize);
        usage.peak = qint64(counters.PeakWorkingSetSize);
    }
    CloseHandle(process);
    return usage;
}

bool underSanitizer() { return false; }

} // namespace ProcessMemory

#else

namespace {

qint64 statusField(const char *name, const QString &process = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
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

Usage ofProcess(qint64 pid)
{
    const QString process = QString::number(pid);
    return { statusField("VmRSS", process), statusField("VmHWM", process) };
}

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

} // namespace ProcessMemory

#endif

// Object tracking, the same on every platform.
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

} // namespace

namespace ProcessMemory {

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
