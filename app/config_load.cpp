// Reading "zt2.cfg" into the Config record.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "app/config.h"
#include "app/number_text.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kConfigFileName = "zt2.cfg";

// Off-by-default switch: on only for these exact texts.
bool switchOn(const std::string& value) {
    return value == "on" || value == "1" || value == "yes" || value == "true";
}

// On-by-default switch: off only for these exact texts.
bool switchNotOff(const std::string& value) {
    return !(value == "off" || value == "0" || value == "no" || value == "false");
}

std::int32_t clamped(const std::string& value, std::int32_t low, std::int32_t high) {
    return std::clamp(readInt(value), low, high);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

void applyKey(Config& c, const std::string& key, const std::string& value) {
    if (key == "game") {
        c.game = value;
    } else if (key == "game_pal") {
        c.gamePal = value;
    } else if (key == "region") {
        c.region = value;
        for (char& ch : c.region) {
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        }
    } else if (key == "mod") {
        if (!value.empty()) c.mods.push_back(value);
    } else if (key == "card") {
        c.card = value;
    } else if (key == "scale") {
        c.scale = readInt(value);
    } else if (key == "ram_mb") {
        c.ramMb = readInt(value);
    } else if (key == "volume") {
        c.volume = clamped(value, 0, 100);
    } else if (key == "filter") {
        c.filter = clamped(value, 0, 2);
    } else if (key == "opacity") {
        c.opacity = clamped(value, 10, 100);
    } else if (key == "timer") {
        c.timer = switchNotOff(value);
    } else if (key == "textures") {
        c.textures = (value == "smooth" || value == "1") ? 1 : 0;
    } else if (key == "smooth") {
        c.smooth = switchOn(value);
    } else if (key == "disc_speed") {
        const std::int32_t speed = readInt(value);
        c.discSpeed = speed > 24 ? 24 : (speed < 2 ? 1 : speed);
    } else if (key == "reverb") {
        c.reverb = switchNotOff(value);
    } else if (key == "refresh_rate") {
        c.refreshRate = clamped(value, 0, 1000);
    } else if (key == "perspective") {
        c.perspective = switchOn(value);
    } else if (key == "native_world") {
        c.nativeWorld = switchOn(value);
    } else if (key == "skip_intro") {
        c.skipIntro = switchNotOff(value);
    } else if (key == "props") {
        c.props = switchOn(value);
    } else if (key == "widescreen") {
        c.widescreen = switchOn(value);
    } else if (key == "vsync") {
        c.vsync = switchNotOff(value);
    } else if (key == "roster") {
        c.roster = switchNotOff(value);
    } else if (startsWith(key, "pad_")) {
        c.padBindingTexts[key.substr(4)] = value;
    } else if (key == "nametags") {
        c.nametags = switchNotOff(value);
    } else if (startsWith(key, "key_")) {
        c.keyBindingTexts[key.substr(4)] = value;
    } else if (key == "name") {
        c.name = value;
    } else if (key == "room") {
        c.room = value;
    } else if (key == "rendezvous") {
        c.rendezvous = value;
    } else if (key == "directory") {
        c.directory = value;
    } else if (key == "update") {
        c.update = switchNotOff(value);
    } else if (key == "lobby") {
        c.lobby = switchNotOff(value);
    }
}

// Opens the first candidate that is a readable file (a folder of that name does not count).
bool openFirst(const std::vector<std::string>& candidates, std::ifstream& in, std::string& opened) {
    for (const std::string& path : candidates) {
        std::error_code ec;
        if (fs::is_directory(path, ec)) continue;
        in.open(path);
        if (in) {
            opened = path;
            return true;
        }
        in.clear();
    }
    return false;
}

}  // namespace

bool Config::load(const std::string& programFolder) {
    std::ifstream in;
    std::string opened;
    const std::vector<std::string> candidates = {kConfigFileName,
                                                 (fs::path(programFolder) / kConfigFileName).string()};
    if (!openFirst(candidates, in, opened)) return false;
    std::string line;
    while (std::getline(in, line)) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        applyKey(*this, trimBlanks(std::string_view(line).substr(0, equals)),
                 trimBlanks(std::string_view(line).substr(equals + 1)));
    }
    loadedPath = opened;
    return true;
}
