// The level timer of ui/ as the game program's RunTimerService; its records file's problems go
// to standard error and the session log.
#include <cstdio>
#include <memory>

#include "app/services/registry.h"
#include "app/session_log.h"
#include "ui/run_timer.h"

std::unique_ptr<RunTimerService> makeRunTimer(psx::Platform& machine, const std::string& recordsPath) {
    return std::make_unique<RunTimer>(machine, recordsPath, [](const std::string& text) {
        std::fprintf(stderr, "%s\n", text.c_str());
        zt::sessionLog("%s\n", text.c_str());
    });
}
