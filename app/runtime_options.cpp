// Runtime options from the configuration and the switches, and the settings writer.
#include "app/runtime_options.h"

RuntimeOptions makeRuntimeOptions(const Config& config, const LaunchOptions& launch,
                                  const EnvironmentSwitches& switches) {
    RuntimeOptions options;
    options.volume = config.volume;
    options.filter = config.filter;
    options.nametags = config.nametags;
    options.opacity = config.opacity;
    options.roster = config.roster;
    options.timer = config.timer;
    options.smooth = config.smooth || launch.smoothForced;
    options.textures = config.textures;
    options.perspective = config.perspective || switches.perspective;
    options.nativeWorld = config.nativeWorld || switches.nativeWorld;
    options.skipIntro = config.skipIntro && !switches.noSkip;
    options.props = config.props || switches.props;
    options.widescreen = config.widescreen || switches.widescreen;
    options.vsync = config.vsync;
    loadBindings(options.bindings, config.keyBindingTexts, config.padBindingTexts);
    return options;
}

void saveSettings(const Config& config, const std::string& programFolder, const RuntimeOptions& options) {
    const auto onOff = [](bool on) { return std::string(on ? "on" : "off"); };
    const auto write = [&](const char* key, const std::string& value) { config.setKey(programFolder, key, value); };
    write("volume", std::to_string(options.volume));
    write("filter", std::to_string(options.filter));
    write("nametags", onOff(options.nametags));
    write("opacity", std::to_string(options.opacity));
    write("roster", onOff(options.roster));
    write("timer", onOff(options.timer));
    write("widescreen", onOff(options.widescreen));
    write("perspective", onOff(options.perspective));
    write("native_world", onOff(options.nativeWorld));
    write("props", onOff(options.props));
    write("skip_intro", onOff(options.skipIntro));
    write("textures", options.textures == 1 ? "smooth" : "sharp");
    write("smooth", onOff(options.smooth));
    write("vsync", onOff(options.vsync));
    for (int i = 0; i < kBindActionCount; ++i) {
        const std::string name = kBindActions[i].configName;
        write(("key_" + name).c_str(), keyName(options.bindings.key[i]));
        write(("pad_" + name).c_str(), gamepadButtonName(options.bindings.gamepadButton[i]));
    }
}
