// What a disc-image import did.
#pragma once
#include <string>

#include "console/machine/release.h"
#include "console/types.h"

struct ImportResult {
    bool ok = false;
    std::string message;  // empty on success
    i32 files = 0;        // files copied so far
    u64 totalBytes = 0;
    const psx::GameRelease* release = nullptr;  // found on the disc
    std::string folder;                         // game folder written to
};
