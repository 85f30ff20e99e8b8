// Runtime options from the configuration and the switches, and the settings writer.
#include "app/runtime_options.h"

#include "ui/key_bindings.h"

// Rows without an effect, and rows whose switch is not set, leave the stored value. ForcesOn and
// ForcesOff ignore the switch's number. Replaces writes it through the row's member pointer, and a
// later row on the same member wins.
StoredSettings settingsInForce(const StoredSettings& stored, const EnvironmentSwitches& switches) {
    StoredSettings values = stored;
    for (const SettingRow& row : kSettings) {
        if (row.effect == SwitchEffect::None) continue;
        const std::optional<std::int32_t> forced = settingSwitch(switches, row.environment);
        if (!forced) continue;
        if (row.effect == SwitchEffect::ForcesOn) values.*row.flag = true;
        if (row.effect == SwitchEffect::ForcesOff) values.*row.flag = false;
        if (row.effect == SwitchEffect::Replaces) values.*row.number = *forced;
    }
    return values;
}

RuntimeOptions makeRuntimeOptions(const Config& config, const LaunchOptions& launch,
                                  const EnvironmentSwitches& switches) {
    RuntimeOptions options;
    // Only the LiveSettings part of options is assigned here. The smoothing flag and the bindings
    // are filled in afterwards.
    static_cast<LiveSettings&>(options) = settingsInForce(config, switches);
    // "--smooth" can only turn smoothing on, never off.
    options.smooth = options.smooth || launch.smoothForced;
    loadBindings(options.bindings, config.keyBindingTexts, config.padBindingTexts);
    return options;
}

void saveSettings(const Config& config, const std::string& programFolder, const RuntimeOptions& options) {
    std::vector<SettingLine> lines = liveSettingLines(options);
    // The prefixes come from the table's own "key_" and "pad_" rows, so the saved keys match those
    // the configuration reads.
    const std::string keyPrefix(settingRow("key_").key), padPrefix(settingRow("pad_").key);
    for (int i = 0; i < kBindActionCount; ++i) {
        const std::string name = kBindActions[i].configName;
        lines.emplace_back(keyPrefix + name, keyName(options.bindings.key[i]));
        lines.emplace_back(padPrefix + name, gamepadButtonName(options.bindings.gamepadButton[i]));
    }
    config.setKeys(programFolder, lines);
}
