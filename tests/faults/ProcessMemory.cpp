#include "ProcessMemory.h"

#include <QDir>
#include <QFile>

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

#ifdef _WIN32

namespace {

// The process's private committed memory: what its allocations hold, as the
// resident memory of /proc does on Linux.
qint64 privateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters {};
    if (!GetProcessMemoryInfo(GetCurrentProcess(),
            reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters), sizeof counters))
        return -1;
    return qint64(counters.PrivateUsage);
}

// Windows keeps a peak that cannot be reset, so the peak since resetPeak() is
// sampled every millisecond on a thread of its own.
struct PeakSampler
{
    std::atomic<qint64> peak { 0 };
    std::atomic<bool> started { false };

    void restart()
    {
        peak = privateBytes();
        if (started.exchange(true))
            return;
        // Detached: it samples until the process ends.
        std::thread([this] {
            for (;;) {
                const qint64 now = privateBytes();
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

} // namespace

namespace ProcessMemory {

qint64 residentBytes() { return privateBytes(); }

qint64 peakResidentBytes() { return qMax(sampler().peak.load(), privateBytes()); }

bool resetPeak()
{
    sampler().restart();
    return true;
}

// Handles play the part of file descriptors.
int openFileDescriptors()
{
    DWORD handles = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &handles) ? int(handles) : -1;
}

void trimHeap() { _heapmin(); }

bool underSanitizer() { return false; }

} // namespace ProcessMemory

#else

namespace {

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

} // namespace ProcessMemory

#endif
