// Reading "zt2.cfg" into the Config record.
#include <algorithm>
#include <string>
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
    // The match is exact and case-sensitive, so "ON" or " yes " leaves the switch off.
    return value == "on" || value == "1" || value == "yes" || value == "true";
}

// On-by-default switch: off only for these exact texts.
bool switchNotOff(const std::string& value) {
    // Likewise "OFF" leaves an on-by-default switch on. Only the four exact texts turn it off.
    return !(value == "off" || value == "0" || value == "no" || value == "false");
}

std::int32_t clamped(const std::string& value, std::int32_t low, std::int32_t high) {
    // The read value is clamped into the row's range. With low 1 and high 8, "12" gives 8.
    return std::clamp(readInt(value), low, high);
}

// The value of one file line into its row's field.
void readSetting(const SettingRow& row, std::string_view key, const std::string& value, StoredSettings& values) {
    switch (row.kind) {
    case SettingKind::Switch:
        // The row's default picks the reader, so any text that is not recognised keeps that switch
        // at its default.
        values.*row.flag = row.byDefault != 0 ? switchNotOff(value) : switchOn(value);
        break;
    case SettingKind::Number:
        values.*row.number = clamped(value, row.low, row.high);
        break;
    case SettingKind::Textures:
        values.*row.number = (value == "smooth" || value == "1") ? 1 : 0;
        break;
    case SettingKind::Text:
        values.*row.text = value;
        break;
    case SettingKind::LowerText: {
        std::string& text = values.*row.text;
        text = value;
        for (char& ch : text) {
            // Only ASCII capitals are lowered. Other bytes are kept as they are.
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        }
        break;
    }
    case SettingKind::TextList:
        // Empty values are skipped. Every other line appends, so a list key may appear on several
        // lines.
        if (!value.empty()) (values.*row.list).push_back(value);
        break;
    case SettingKind::Family:
        (values.*row.texts)[std::string(key.substr(row.key.size()))] = value;
        break;
    }
}

// Opens the first candidate that is a readable file (a folder of that name does not count).
bool openFirst(const std::vector<std::string>& candidates, std::ifstream& in, std::string& opened) {
    for (const std::string& path : candidates) {
        std::error_code ec;
        // A folder named zt2.cfg is skipped, because opening a folder as a stream can succeed on
        // some platforms.
        if (fs::is_directory(path, ec)) continue;
        in.open(path);
        if (in) {
            opened = path;
            return true;
        }
        // clear() resets the failed open's state so that the next candidate can be opened with the
        // same stream.
        in.clear();
    }
    return false;
}

}  // namespace

bool Config::load(const std::string& programFolder) {
    std::ifstream in;
    std::string opened;
    // The current directory is tried before the program folder.
    const std::vector<std::string> candidates = {kConfigFileName,
                                                 (fs::path(programFolder) / kConfigFileName).string()};
    if (!openFirst(candidates, in, opened)) return false;
    std::string line;
    while (std::getline(in, line)) {
        const size_t hash = line.find('#');
        // A "#" anywhere ends the line, so no value can contain "#".
        if (hash != std::string::npos) line.resize(hash);
        const size_t equals = line.find('=');
        // Lines without "=" are skipped, and keys with no row are ignored without a warning.
        if (equals == std::string::npos) continue;
        const std::string key = trimBlanks(std::string_view(line).substr(0, equals));
        if (const SettingRow* row = rowForKey(key)) {
            readSetting(*row, key, trimBlanks(std::string_view(line).substr(equals + 1)), *this);
        }
    }
    // loadedPath is set only after a file was read. setKeys writes back into that file.
    loadedPath = opened;
    return true;
}
