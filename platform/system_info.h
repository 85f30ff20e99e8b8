// What the session log says about the machine and the process. Every call writes into the
// caller's buffers and takes nothing from the heap, so it works when memory is exhausted.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zt {

// The kernel release ("6.1.0-18-amd64"), NUL-terminated and cut to `size`; "" when unknown.
void kernelRelease(char* out, std::size_t size);
unsigned long logicalProcessorCount();
unsigned long long physicalMemoryMiB();

// Resident and peak resident memory of this process in whole MiB; false when unknown.
bool processMemoryMiB(unsigned long long& resident, unsigned long long& peak);
// Number of open descriptors of this process.
unsigned long openFileCount();

// The process's arguments joined by blanks, NUL-terminated and cut to `size`.
void processCommandLine(char* out, std::size_t size);

// Id of the calling thread as the kernel numbers it.
long currentThreadId();

// Milliseconds of a steady clock (never goes back, counts from an arbitrary start).
std::uint64_t steadyMilliseconds();
// Reads the time zone once, so that localTimeOfDay never touches files or the heap.
void prepareLocalTime();
void localTimeOfDay(int& hour, int& minute, int& second);
// Today's local date; month 1 to 12. False (all 0) when the system cannot tell.
bool localDate(int& year, int& month, int& day);

}  // namespace zt
