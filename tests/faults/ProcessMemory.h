// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef PROCESSMEMORY_H
#define PROCESSMEMORY_H

#include <QtGlobal>

// What this process holds, for the fault tests: resident memory, its peak since the
// last resetPeak(), and open file descriptors, read from /proc on Linux. On Windows:
// the working set, its peak sampled every millisecond, and open handles. And which
// QObjects it holds, from Qt's object hooks, on both. Also another process's memory.
namespace ProcessMemory {

qint64 residentBytes();
qint64 peakResidentBytes();
// Starts a new peak measurement (the kernel's VmHWM is reset to the current RSS).
bool resetPeak();
int openFileDescriptors();
// Hands freed heap pages back to the system, so that resident memory shows what is
// still allocated rather than what the allocator keeps around.
void trimHeap();
// Another process's resident memory and its peak since it started, in bytes (-1 when
// they cannot be read): /proc/PID/status on Linux, GetProcessMemoryInfo() on Windows
// (the working set and its peak). PID is the platform's, as QProcess::processId() gives.
struct Usage
{
    qint64 resident = -1;
    qint64 peak = -1;
};
Usage ofProcess(qint64 pid);
// Built with AddressSanitizer: slower, and memory bounds need a redzone allowance.
bool underSanitizer();

// From now on, keeps track of the QObjects this process creates, through the hooks
// Qt offers debugging tools, so that liveObjects() can count them exactly.
void trackObjects();
// How many objects created since trackObjects() are alive that inherit the class.
int liveObjects(const char *className);

} // namespace ProcessMemory

#endif
