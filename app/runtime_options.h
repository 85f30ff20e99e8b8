// The run's settings built from the configuration, the command line and the environment,
// and written back one key at a time.
#pragma once
#include <string>

#include "app/command_line.h"
#include "app/config.h"
#include "app/environment.h"
#include "contracts/runtime_options.h"

// The options of this run: the configuration, "--smooth" or "--capture-mid", the forcing
// switches, and the bindings read from the configuration's binding texts.
RuntimeOptions makeRuntimeOptions(const Config& config, const LaunchOptions& launch,
                                  const EnvironmentSwitches& switches);

// Writes every setting and binding with Config::setKey, in the file's fixed order. Failures
// are not reported.
void saveSettings(const Config& config, const std::string& programFolder, const RuntimeOptions& options);
