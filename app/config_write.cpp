// Writing settings back into "zt2.cfg" in one replacement, keeping every other line as it was.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "app/config.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

// Reads the file's lines (line ends removed). A missing file gives no lines; false when the
// file exists but cannot be read whole.
bool readLines(const std::string& path, std::vector<std::string>& lines) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // Tested before the error code, because the status call can also report an error for a path
    // that does not exist, and a missing file must still count as an empty one so the settings get
    // appended to a new file.
    if (status.type() == fs::file_type::not_found) return true;
    // A folder or other non-regular path, or a status that cannot be read, fails here, and setKeys
    // then writes nothing.
    if (ec || status.type() != fs::file_type::regular) return false;
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    // getline ends at end of file by setting eofbit and failbit, so only badbit marks a real read
    // error; a last line without a line end is still kept.
    return !in.bad();
}

bool holdsLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// Replaces the first active line of the key, else the first commented one, else appends.
void placeLine(std::vector<std::string>& lines, const std::string& key, const std::string& value) {
    // Two passes over the whole file: with "# speed = 1" followed by "speed = 2", the first pass
    // already replaces the active second line, and the commented one stays as it is.
    for (bool commented : {false, true}) {
        for (std::string& line : lines) {
            if (matchesKeyLine(key, line, commented)) {
                // A commented match becomes active here, since the new line has no '#'.
                line = key + " = " + value;
                return;
            }
        }
    }
    lines.push_back(key + " = " + value);
}

// A switch, number or textures value as the file writes it.
std::string valueText(const SettingRow& row, std::int32_t value) {
    // Any nonzero value is "on"; for textures only 1 gives "smooth", and every other number gives
    // "sharp".
    if (row.kind == SettingKind::Switch) return value != 0 ? "on" : "off";
    if (row.kind == SettingKind::Textures) return value == 1 ? "smooth" : "sharp";
    return std::to_string(value);
}

}  // namespace

bool matchesKeyLine(const std::string& key, const std::string& line, bool commented) {
    std::string text = trimBlanks(line);
    if (commented) {
        if (text.empty() || text[0] != '#') return false;
        // Blanks between '#' and the key are allowed, so "#  speed = 1" matches in the commented
        // pass.
        text = trimBlanks(std::string_view(text).substr(1));
    }
    if (std::string_view(text).substr(0, key.size()) != key) return false;
    const std::string rest = trimBlanks(std::string_view(text).substr(key.size()));
    // Requiring '=' after the optional blanks keeps key "speed" from matching "speedup = 1", where
    // the rest starts with 'u'.
    return !rest.empty() && rest[0] == '=';
}

bool Config::setKeys(const std::string& programFolder, const std::vector<SettingLine>& settings) const {
    std::vector<const SettingLine*> written;
    for (const SettingLine& setting : settings) {
        // A key or value holding CR or LF would become extra lines in the file, so that setting is
        // left out.
        if (!holdsLineBreak(setting.first) && !holdsLineBreak(setting.second)) written.push_back(&setting);
    }
    // The file is left alone here: the result is true only when nothing was asked, and false when
    // every asked setting held a line break.
    if (written.empty()) return settings.empty();
    // The path the configuration was loaded from wins; "zt2.cfg" in the program folder is the
    // fallback.
    const std::string path = loadedPath.empty() ? (fs::path(programFolder) / "zt2.cfg").string() : loadedPath;
    std::vector<std::string> lines;
    if (!readLines(path, lines)) return false;
    for (const SettingLine* setting : written) placeLine(lines, setting->first, setting->second);

    std::string text;
    // Every line gets '\n', including the last one, so the file is written with LF line ends and
    // ends with a line break.
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    std::string error;
    // The file is still replaced when some settings were dropped for line breaks, but the result
    // is then false.
    return zt::replaceUserFile(path, text.data(), text.size(), error) && written.size() == settings.size();
}

bool Config::setKey(const std::string& programFolder, const std::string& key, const std::string& value) const {
    return setKeys(programFolder, {{key, value}});
}

std::vector<SettingLine> settingLines(const SettingRow& row, const StoredSettings& values) {
    const std::string key(row.key);
    switch (row.kind) {
    case SettingKind::Switch:
    case SettingKind::Number:
    case SettingKind::Textures:
        // Switch rows read a bool member through flag and become 1 or 0; the other kinds read an
        // int member through number.
        return {{key, valueText(row, row.flag != nullptr ? (values.*row.flag ? 1 : 0) : values.*row.number)}};
    case SettingKind::Text:
    case SettingKind::LowerText:
        return {{key, values.*row.text}};
    case SettingKind::TextList: {
        std::vector<SettingLine> lines;
        // One line per list entry, each with the same key.
        for (const std::string& entry : values.*row.list) lines.emplace_back(key, entry);
        return lines;
    }
    case SettingKind::Family: {
        std::vector<SettingLine> lines;
        // Each name is appended to the row's key, so key "pad" with name "1" gives the key "pad1".
        for (const auto& [name, text] : values.*row.texts) lines.emplace_back(key + name, text);
        return lines;
    }
    }
    return {};
}

std::vector<SettingLine> liveSettingLines(const LiveSettings& values) {
    std::vector<SettingLine> lines;
    for (const SettingRow& row : kSettings) {
        if (!row.live) continue;
        // Same flag or number choice as in settingLines, but read through the live accessors of
        // LiveSettings.
        const std::int32_t value = row.flag != nullptr ? (values.*row.liveFlag() ? 1 : 0) : values.*row.liveNumber();
        lines.emplace_back(std::string(row.key), valueText(row, value));
    }
    return lines;
}
