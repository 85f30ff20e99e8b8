// The session log's file and the standard streams, without the C library's heap.
#pragma once
#include <cstddef>

namespace zt {

// Creates `path` empty (replacing a file of that name) and opens it append-only and
// close-on-exec on a descriptor of 3 or above; -1 when it cannot be created.
int openLogFile(const char* path);

// Renames `from` to `to`, replacing `to`; false when that failed (a missing `from` too).
bool renameFile(const char* from, const char* to);

// Writes all bytes (retrying interrupted and partial writes); returns what was written.
std::size_t writeToFile(int descriptor, const void* bytes, std::size_t count);

// True when `descriptor` is an open descriptor of this process.
bool descriptorIsOpen(int descriptor);

// Standard output (1) or standard error (2): when its descriptor is closed (a program started
// without it), points it at `log` and makes the stream unbuffered. 0 when it is fine or was
// pointed at the log, -3 when the descriptor copy failed.
int redirectClosedStream(int which, int log);

// The descriptor number of standard output (1) or standard error (2) as the C library has it.
int streamDescriptor(int which);

}  // namespace zt
