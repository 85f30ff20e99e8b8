// The process-wide ZarerContext: constant-initialised, so it exists before main runs.
#include "app/session_log.h"
#include "platform/system_info.h"

namespace zt {

constinit ZarerContext zarerContext;

std::uint64_t zarerNow() {
    const MillisecondClock clock = zarerContext.clock;
    return clock ? clock() : steadyMilliseconds();
}

void heartbeat() { zarerContext.heartbeat.fetch_add(1, std::memory_order_relaxed); }

}  // namespace zt
