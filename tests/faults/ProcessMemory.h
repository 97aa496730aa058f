#ifndef PROCESSMEMORY_H
#define PROCESSMEMORY_H

#include <QtGlobal>

// What this process holds, for the fault tests: resident memory, its peak since the
// last resetPeak(), and open file descriptors, read from /proc on Linux. On Windows:
// the working set, its peak sampled every millisecond, and open handles. And which
// QObjects it holds, from Qt's object hooks, on both.
namespace ProcessMemory {

qint64 residentBytes();
qint64 peakResidentBytes();
// Starts a new peak measurement (the kernel's VmHWM is reset to the current RSS).
bool resetPeak();
int openFileDescriptors();
// Hands freed heap pages back to the system, so that resident memory shows what is
// still allocated rather than what the allocator keeps around.
void trimHeap();
// Built with AddressSanitizer: slower, and memory bounds need a redzone allowance.
bool underSanitizer();

// From now on, keeps track of the QObjects this process creates, through the hooks
// Qt offers debugging tools, so that liveObjects() can count them exactly.
void trackObjects();
// How many objects created since trackObjects() are alive that inherit the class.
int liveObjects(const char *className);

} // namespace ProcessMemory

#endif
