// Steps of a scripted menu run and the file prefix of its pictures.
#pragma once
#include <string>
#include <vector>

struct ScriptSteps {
    std::vector<std::string> steps;
    std::string shotPrefix;
};

// The start menu's: "--lobby-script" and "--lobby-shot".
using LobbyScript = ScriptSteps;
