#ifndef PROCESSMEMORY_H
#define PROCESSMEMORY_H

#include <QtGlobal>

// What this process holds, read from /proc: resident memory, its peak since the last
// resetPeak(), and open file descriptors. Linux only, for the fault tests.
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
