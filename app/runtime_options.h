// The run's settings built from the configuration, the command line and the environment,
// and written back in one save.
#pragma once
#include <string>

#include "app/command_line.h"
#include "app/config.h"
#include "app/environment.h"
#include "contracts/runtime_options.h"

// The stored settings with the environment switches of their rows applied (ZT2_WIDESCREEN
// turns widescreen on, ZT2_NOREVERB reverb off, ZT2_DISCSPEED replaces the disc speed, ...).
StoredSettings settingsInForce(const StoredSettings& stored, const EnvironmentSwitches& switches);

// The options of this run: the configuration, "--smooth" or "--capture-mid", the forcing
// switches, and the bindings read from the configuration's binding texts.
RuntimeOptions makeRuntimeOptions(const Config& config, const LaunchOptions& launch,
                                  const EnvironmentSwitches& switches);

// Writes every live setting in the table's order, then for each action its "key_" and "pad_"
// binding, into the configuration file in one replacement. Failures are not reported.
void saveSettings(const Config& config, const std::string& programFolder, const RuntimeOptions& options);
