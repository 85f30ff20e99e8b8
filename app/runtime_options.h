// The settings that can change while the game runs, built from the configuration, the
// command line and the environment, and written back one key at a time.
#pragma once
#include <string>

#include "app/command_line.h"
#include "app/config.h"
#include "app/environment.h"
#include "ui/key_bindings.h"

struct RuntimeOptions {
    std::int32_t volume = 100;
    std::int32_t filter = 2;
    bool nametags = true;
    std::int32_t opacity = 100;
    bool roster = true;
    bool timer = true;
    bool smooth = false;
    std::int32_t textures = 0;
    bool perspective = false;
    bool nativeWorld = false;
    bool skipIntro = true;
    bool props = false;
    bool widescreen = false;
    bool vsync = true;
    KeyBindings bindings{};
};

// The options of this run: the configuration, "--smooth" or "--capture-mid", the forcing
// switches, and the bindings read from the configuration's binding texts.
RuntimeOptions makeRuntimeOptions(const Config& config, const LaunchOptions& launch,
                                  const EnvironmentSwitches& switches);

// Writes every setting and binding with Config::setKey, in the file's fixed order. Failures
// are not reported.
void saveSettings(const Config& config, const std::string& programFolder, const RuntimeOptions& options);
