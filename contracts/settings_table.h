// The settings of "zt2.cfg": the records that hold their values and the table with one row
// per setting (key, kind, default, range, environment switch, in-game menu row). The loader,
// the writer, the in-game menu and the defaults of both records all work from the table.
#pragma once
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/lobby_directory.h"

// The settings that can change while the game runs (the in-game menu's and the function
// keys'); the defaults come from the table.
struct LiveSettings {
    LiveSettings();

    std::int32_t volume;
    std::int32_t filter;
    bool nametags;
    std::int32_t opacity;
    bool roster;
    bool timer;
    bool smooth;
    std::int32_t textures;
    bool perspective;
    bool nativeWorld;
    bool skipIntro;
    bool props;
    bool widescreen;
    bool vsync;
};

// Every setting the file can hold: the live ones and those read once at start.
struct StoredSettings : LiveSettings {
    StoredSettings();

    std::string game;
    std::string gamePal;
    std::string region;
    std::vector<std::string> mods;
    std::string card;
    std::int32_t scale;
    std::int32_t ramMb;
    std::int32_t discSpeed;
    bool reverb;
    std::int32_t refreshRate;
    bool update;
    bool lobby;
    std::string name;
    std::string room;
    std::string rendezvous;
    std::string directory;
    std::map<std::string, std::string, std::less<>> keyBindingTexts;  // "key_<action>" by action name
    std::map<std::string, std::string, std::less<>> padBindingTexts;  // "pad_<action>" by action name
};

enum class SettingKind : std::uint8_t {
    Switch,    // "on"/"off"; an off-by-default switch is on only for "on", "1", "yes", "true",
               // an on-by-default one is off only for "off", "0", "no", "false"
    Number,    // decimal, clamped to [low, high]
    Textures,  // 1 for "smooth" or "1", else 0; written "smooth" or "sharp"
    Text,      // the trimmed value
    LowerText, // the trimmed value in lower case
    TextList,  // one entry a line, in file order; empty values are left out
    Family,    // every key that begins with `key`: an entry named by the rest of the key
};

// What an environment switch does to its setting.
enum class SwitchEffect : std::uint8_t {
    None,
    ForcesOn,   // the switch existing turns the setting on
    ForcesOff,  // the switch existing turns the setting off
    Replaces,   // the switch's number takes the setting's place
};

// How the in-game menu edits a live setting.
enum class SettingMenu : std::uint8_t {
    None,    // not in the menu
    Toggle,  // on and off
    Slider,  // steps within [low, high]
    Cycle,   // low .. high, round again
};

struct SettingRow {
    std::string_view key{};  // Family: the keys' common beginning ("key_")
    SettingKind kind = SettingKind::Text;
    bool StoredSettings::*flag = nullptr;                                          // Switch
    std::int32_t StoredSettings::*number = nullptr;                                // Number, Textures
    std::string StoredSettings::*text = nullptr;                                   // Text, LowerText
    std::vector<std::string> StoredSettings::*list = nullptr;                      // TextList
    std::map<std::string, std::string, std::less<>> StoredSettings::*texts = nullptr;  // Family
    std::int32_t byDefault = 0;  // Switch (0 or 1), Number, Textures
    std::string_view textByDefault{};  // Text, LowerText
    std::int32_t low = std::numeric_limits<std::int32_t>::min();
    std::int32_t high = std::numeric_limits<std::int32_t>::max();
    bool live = false;  // a field of LiveSettings, written back by the settings writer
    SettingMenu menu = SettingMenu::None;
    std::string_view environment{};  // the ZT2_ switch that acts on it, or empty
    SwitchEffect effect = SwitchEffect::None;

    // The field of a live setting in LiveSettings (and so in RuntimeOptions).
    constexpr bool LiveSettings::*liveFlag() const { return static_cast<bool LiveSettings::*>(flag); }
    constexpr std::int32_t LiveSettings::*liveNumber() const {
        return static_cast<std::int32_t LiveSettings::*>(number);
    }
};

namespace settingrows {

constexpr SettingRow onOff(std::string_view key, bool StoredSettings::*flag, bool byDefault) {
    SettingRow row{.key = key, .kind = SettingKind::Switch};
    row.flag = flag;
    row.byDefault = byDefault ? 1 : 0;
    return row;
}

constexpr SettingRow number(std::string_view key, std::int32_t StoredSettings::*field, std::int32_t byDefault,
                            std::int32_t low = std::numeric_limits<std::int32_t>::min(),
                            std::int32_t high = std::numeric_limits<std::int32_t>::max()) {
    SettingRow row{.key = key, .kind = SettingKind::Number};
    row.number = field;
    row.byDefault = byDefault;
    row.low = low;
    row.high = high;
    return row;
}

constexpr SettingRow text(std::string_view key, std::string StoredSettings::*field, std::string_view byDefault = {},
                          SettingKind kind = SettingKind::Text) {
    SettingRow row{.key = key, .kind = kind};
    row.text = field;
    row.textByDefault = byDefault;
    return row;
}

// A row the in-game menu edits and the settings writer stores.
constexpr SettingRow live(SettingRow row, SettingMenu menu) {
    row.live = true;
    row.menu = menu;
    return row;
}

constexpr SettingRow forcedBy(SettingRow row, std::string_view environment, SwitchEffect effect) {
    row.environment = environment;
    row.effect = effect;
    return row;
}

constexpr SettingRow textures() {
    SettingRow row = number("textures", &StoredSettings::textures, 0, 0, 1);
    row.kind = SettingKind::Textures;
    return row;
}

constexpr SettingRow mods() {
    SettingRow row{.key = "mod", .kind = SettingKind::TextList};
    row.list = &StoredSettings::mods;
    return row;
}

constexpr SettingRow family(std::string_view key,
                            std::map<std::string, std::string, std::less<>> StoredSettings::*texts) {
    SettingRow row{.key = key, .kind = SettingKind::Family};
    row.texts = texts;
    return row;
}

// The live rows first, in the order the settings writer stores them; then the rest.
constexpr auto makeTable() {
    using S = StoredSettings;
    using M = SettingMenu;
    using E = SwitchEffect;
    return std::array{
        live(number("volume", &S::volume, 100, 0, 100), M::Slider),
        live(number("filter", &S::filter, 2, 0, 2), M::Cycle),
        live(onOff("nametags", &S::nametags, true), M::Toggle),
        live(number("opacity", &S::opacity, 100, 10, 100), M::Slider),
        live(onOff("roster", &S::roster, true), M::Toggle),
        live(onOff("timer", &S::timer, true), M::Toggle),
        live(forcedBy(onOff("widescreen", &S::widescreen, false), "ZT2_WIDESCREEN", E::ForcesOn), M::Toggle),
        live(forcedBy(onOff("perspective", &S::perspective, false), "ZT2_PERSPECTIVE", E::ForcesOn), M::Toggle),
        live(forcedBy(onOff("native_world", &S::nativeWorld, false), "ZT2_NATIVEWORLD", E::ForcesOn), M::Toggle),
        live(forcedBy(onOff("props", &S::props, false), "ZT2_PROPS", E::ForcesOn), M::Toggle),
        live(forcedBy(onOff("skip_intro", &S::skipIntro, true), "ZT2_NOSKIP", E::ForcesOff), M::Toggle),
        live(textures(), M::Cycle),
        live(onOff("smooth", &S::smooth, false), M::Toggle),
        live(onOff("vsync", &S::vsync, true), M::Toggle),
        text("game", &S::game),
        text("game_pal", &S::gamePal),
        text("region", &S::region, "auto", SettingKind::LowerText),
        mods(),
        text("card", &S::card, "memcard0.mcr"),
        number("scale", &S::scale, 4),
        number("ram_mb", &S::ramMb, 2),
        forcedBy(number("disc_speed", &S::discSpeed, 16, 1, 24), "ZT2_DISCSPEED", E::Replaces),
        forcedBy(onOff("reverb", &S::reverb, true), "ZT2_NOREVERB", E::ForcesOff),
        number("refresh_rate", &S::refreshRate, 0, 0, 1000),
        onOff("update", &S::update, true),
        onOff("lobby", &S::lobby, true),
        text("name", &S::name),
        text("room", &S::room, "PUBLIC"),
        text("rendezvous", &S::rendezvous),
        text("directory", &S::directory, kDefaultDirectoryAddress),
        family("key_", &S::keyBindingTexts),
        family("pad_", &S::padBindingTexts),
    };
}

}  // namespace settingrows

inline constexpr std::array kSettings = settingrows::makeTable();

// The row of `key` (a Family row by its beginning); naming a key the table lacks does not
// compile where the row is needed at compile time.
constexpr const SettingRow& settingRow(std::string_view key) {
    for (const SettingRow& row : kSettings) {
        if (row.key == key) return row;
    }
    throw "no such setting";
}

// The row that reads `key` from the file, or null for a key the program does not use.
constexpr const SettingRow* rowForKey(std::string_view key) {
    for (const SettingRow& row : kSettings) {
        if (row.kind != SettingKind::Family && row.key == key) return &row;
    }
    for (const SettingRow& row : kSettings) {
        if (row.kind == SettingKind::Family && key.substr(0, row.key.size()) == row.key) return &row;
    }
    return nullptr;
}

inline LiveSettings::LiveSettings() {
    for (const SettingRow& row : kSettings) {
        if (!row.live) continue;
        if (row.flag != nullptr) this->*row.liveFlag() = row.byDefault != 0;
        if (row.number != nullptr) this->*row.liveNumber() = row.byDefault;
    }
}

inline StoredSettings::StoredSettings() {
    for (const SettingRow& row : kSettings) {
        if (row.live) continue;
        if (row.flag != nullptr) this->*row.flag = row.byDefault != 0;
        if (row.number != nullptr) this->*row.number = row.byDefault;
        if (row.text != nullptr) this->*row.text = std::string(row.textByDefault);
    }
}
