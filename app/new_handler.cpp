// The out-of-memory handler: one log line, then the allocation failure is thrown.
#include <new>

#include "app/session_log.h"

namespace zt {

namespace {

void onOutOfMemory() {
    sessionLog("out of memory (a memory allocation failed)");
    throw std::bad_alloc();
}

}  // namespace

void installNewHandler() { std::set_new_handler(onOutOfMemory); }

}  // namespace zt
