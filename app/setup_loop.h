// The setup screen in a window of its own: the window system is started and ended here.
#pragma once
#include <string>

#include "contracts/script_steps.h"
#include "contracts/setup_result.h"

SetupResult runSetupScreen(const std::string& programFolder, bool gameFilesMissing, bool hidden,
                           const ScriptSteps& script);
