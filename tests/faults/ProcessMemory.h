#ifndef PROCESSMEMORY_H
#define PROCESSMEMORY_H

#include <QtGlobal>

// What this process holds, for the fault tests: resident memory, its peak since the
// last resetPeak(), and open file descriptors, read from /proc on Linux. On Windows:
// the working set, its peak sampled every millisecond, and open handles.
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

} // namespace ProcessMemory

#endif
