// The setup screen in a window of its own: the window system is started and ended here.
#pragma once
#include <string>

#include "contracts/setup_result.h"
#include "contracts/script_steps.h"

SetupResult runSetupScreen(const std::string& programFolder, bool gameFilesMissing, bool hidden,
                           const ScriptSteps& script);
