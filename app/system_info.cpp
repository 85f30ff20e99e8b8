// The "system:" line of the session log.
#include <cstdio>

#include "app/session_log.h"
#include "platform/system_info.h"

namespace zt {

void describeSystem(char* out, std::size_t size) {
    if (size == 0) return;
    char release[65];
    kernelRelease(release, sizeof release);
    if (std::snprintf(out, size, "Linux %s, %lu logical processors, %llu MB RAM", release, logicalProcessorCount(),
                      physicalMemoryMiB()) < 0)
        out[0] = 0;
}

}  // namespace zt
