// The data file named by a .cue sheet, and file-name extensions.
#include <filesystem>
#include <fstream>
#include <system_error>

#include "console/disc/virtual_disc.h"
#include "platform/upper_ascii.h"
#include "ui/disc_import.h"

namespace fs = std::filesystem;

namespace {

// Lines longer than this are cut; the rest of such a line is skipped.
constexpr std::size_t kCueLineMax = 4096;

// Returns false only at end of file with nothing read, so a last line without '\n' is still
// returned. An empty line returns true with an empty string, and any '\r' is kept for isBlank to
// drop later.
bool readBoundedLine(std::istream& in, std::string& line) {
    line.clear();
    bool any = false;
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        any = true;
        if (c == '\n') return true;
        if (line.size() < kCueLineMax) line.push_back(static_cast<char>(c));
    }
    return any;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    }
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The name after "FILE" on a line, or empty when the line names none.
std::string fileNameOfLine(const std::string& line) {
    std::size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    // The keyword must be the first word and is matched without case, as in "file" or "File".
    if (line.size() - start < 4 || !sameIgnoringCase(std::string_view(line).substr(start, 4), "FILE")) return "";
    const std::string rest = line.substr(start + 4);
    // A quoted name runs between the first two quotes and may hold spaces, so FILE "Track 01.bin"
    // BINARY gives Track 01.bin. An unclosed quote gives an empty name, and the line is then
    // skipped.
    if (const auto quote = rest.find('"'); quote != std::string::npos) {
        const auto close = rest.find('"', quote + 1);
        if (close == std::string::npos) return "";
        return rest.substr(quote + 1, close - quote - 1);
    }
    // Without quotes the name is the first blank-delimited word, so FILE game.bin BINARY gives
    // game.bin.
    std::size_t first = 0;
    while (first < rest.size() && isBlank(rest[first])) ++first;
    std::size_t last = first;
    while (last < rest.size() && !isBlank(rest[last])) ++last;
    return rest.substr(first, last - first);
}

// The entry of `folder` whose name equals `name` without letter case; `name` when none does.
std::string matchWithoutCase(const fs::path& folder, const std::string& name) {
    std::error_code error;
    // The scan stops at the first iteration error, and the first entry that matches in iteration
    // order wins.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (sameIgnoringCase(entry, name)) return entry;
    }
    return name;
}

}  // namespace

std::string upperExtension(std::string_view path) {
    return upperAscii(fs::path(path).extension().string());
}

bool findCueDataFile(const std::string& cuePath, std::string& dataFile, std::string& message) {
    std::ifstream in(cuePath, std::ios::binary);
    if (!in) {
        message = "the .cue file cannot be opened";
        return false;
    }
    std::string line;
    // Only the first line that names a file is used; any later FILE lines are never read.
    while (readBoundedLine(in, line)) {
        std::string name = fileNameOfLine(line);
        if (name.empty()) continue;
        // Backslashes become slashes so that Windows-style names split into parts for the checks
        // below.
        for (char& c : name) {
            if (c == '\\') c = '/';
        }
        const fs::path relative(name);
        // Absolute names, drive-letter forms such as "C:x", a leading slash and any ".." part are
        // all refused.
        bool outside = relative.is_absolute() || relative.has_root_name() || name.front() == '/' ||
                       (name.size() >= 2 && name[1] == ':');
        for (const fs::path& part : relative) {
            if (part == "..") outside = true;
        }
        if (outside) {
            message = "the .cue file names a disc file outside its folder";
            return false;
        }
        std::error_code error;
        fs::path file = fs::absolute(fs::path(cuePath).parent_path() / relative, error);
        // If making the path absolute fails, the plain joined path is used instead.
        if (error) file = fs::path(cuePath).parent_path() / relative;
        // Only the last component is looked up without case, so folders must match exactly. When
        // no entry matches, the name is kept as written and may not exist.
        if (!fs::exists(file, error)) file = file.parent_path() / matchWithoutCase(file.parent_path(), file.filename().string());
        dataFile = file.string();
        return true;
    }
    // Also reached for an empty .cue file.
    message = "the .cue file does not name a disc file";
    return false;
}
