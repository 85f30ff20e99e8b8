// The intro skip: the game's first level becomes the hub room.
#pragma once
#include "console/machine/platform.h"

// Hooks the instruction before the release's skip-intro site; when the guest word there is
// "li a0, 0x3C" it becomes "li a0, 2".
void installSkipIntro(psx::Platform& machine, const psx::GameRelease& release);
