// What the setup screen did: ok only when an import finished.
#pragma once
#include <string>

#include "console/machine/release.h"

struct SetupResult {
    bool ok = false;
    const psx::GameRelease* release = nullptr;  // imported
    std::string folder;                         // game folder written to
    std::string windowError;                    // why the screen could not open; empty when it did
};
