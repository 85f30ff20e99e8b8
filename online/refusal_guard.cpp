// How often a wrong password is told.
#include "online/refusal_guard.h"

#include <algorithm>

bool RefusalGuard::allow(std::uint32_t addr, double now) {
    if (now - last_ < kInterval) return false;
    Waiting& w = addresses_.use(addr);
    if (now - w.last < w.wait) return false;
    // Successive refusals to one address wait 2, 4, 8, 8 s; a gap of over 60 s starts again at 2.
    w.wait = now - w.last > kQuietSeconds ? kFirstWait : std::min(2.0 * w.wait, kLongestWait);
    w.last = now;
    last_ = now;
    return true;
}
