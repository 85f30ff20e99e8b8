// Writing one key back into "zt2.cfg", keeping every other line as it was.
#include <filesystem>
#include <fstream>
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
    if (status.type() == fs::file_type::not_found) return true;
    if (ec || status.type() != fs::file_type::regular) return false;
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return !in.bad();
}

bool holdsLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

bool matchesKeyLine(const std::string& key, const std::string& line, bool commented) {
    std::string text = trimBlanks(line);
    if (commented) {
        if (text.empty() || text[0] != '#') return false;
        text = trimBlanks(std::string_view(text).substr(1));
    }
    if (std::string_view(text).substr(0, key.size()) != key) return false;
    const std::string rest = trimBlanks(std::string_view(text).substr(key.size()));
    return !rest.empty() && rest[0] == '=';
}

bool Config::setKey(const std::string& programFolder, const std::string& key, const std::string& value) const {
    if (holdsLineBreak(key) || holdsLineBreak(value)) return false;
    const std::string path = loadedPath.empty() ? (fs::path(programFolder) / "zt2.cfg").string() : loadedPath;
    std::vector<std::string> lines;
    if (!readLines(path, lines)) return false;

    const std::string newLine = key + " = " + value;
    bool placed = false;
    for (bool commented : {false, true}) {
        for (std::string& line : lines) {
            if (matchesKeyLine(key, line, commented)) {
                line = newLine;
                placed = true;
                break;
            }
        }
        if (placed) break;
    }
    if (!placed) lines.push_back(newLine);

    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    std::string error;
    return zt::replaceUserFile(path, text.data(), text.size(), error);
}
