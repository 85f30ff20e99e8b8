// The live pad word of an iteration, read from the window's keyboard and the first game pad.
#pragma once
#include "app/command_line.h"
#include "app/environment.h"
#include "app/game_window.h"
#include "app/main_loop.h"
#include "app/runtime_options.h"

// None while the run takes no live input: a capture run, "--hidden", or ZT2_NOINPUT (looked
// up at each call).
LivePadReader makeLivePadReader(const GameWindow& window, const RuntimeOptions& options, const LaunchOptions& launch,
                                const Environment& environment);
