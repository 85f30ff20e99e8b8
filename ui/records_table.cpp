// The records table and its file: one tab-separated line per level, CR LF line ends.
#include "contracts/records_table.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/files.h"

namespace {

// save writes this as the first line, and load skips it because it starts with '#'.
constexpr const char* kHeader =
    "# ZT2-Online records. level (hex), best ms, finished runs, attempts, last ms, date of the best. "
    "Edit at your own risk.";

// Up to this many faulty lines are named one by one.
constexpr std::size_t kNamedProblems = 5;

// Whole text as an unsigned number of at most 32 bits in the given base.
bool readNumber(std::string_view text, int base, u32& value) {
    // The whole text must be used, so "12 " fails. Signs and values over 32 bits fail in
    // from_chars.
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    return error == std::errc() && stop == end;
}

// There is always at least one field: "a\t\tb" gives "a", "", "b", and a trailing tab gives an
// empty last field.
std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

// One record line; false when the line is not one.
bool parseRecord(std::string_view line, int& level, LevelRecord& record) {
    const std::vector<std::string_view> fields = splitTabs(line);
    // Fields after the seventh are ignored.
    if (fields.size() < 6 || fields[0] != "R") return false;
    u32 number = 0;
    // The level is hex and at most 254: "FE" is read, "FF" is refused.
    if (!readNumber(fields[1], 16, number) || number > 254) return false;
    level = static_cast<int>(number);
    if (!readNumber(fields[2], 10, record.best) || !readNumber(fields[3], 10, record.finished) ||
        !readNumber(fields[4], 10, record.attempts) || !readNumber(fields[5], 10, record.last)) {
        return false;
    }
    // The date is optional and cut to 10 characters.
    record.date = fields.size() > 6 ? std::string(fields[6].substr(0, 10)) : std::string();
    return true;
}

}  // namespace

const LevelRecord* RecordsTable::find(int level) const {
    const auto it = levels.find(level);
    return it == levels.end() ? nullptr : &it->second;
}

bool RecordsTable::addRun(int level, u32 ms, bool finished, const std::string& date) {
    // operator[] creates a zeroed record for a level not seen before.
    LevelRecord& record = levels[level];
    ++record.attempts;
    // Attempts count every run; finished, last and best count finished runs only.
    if (!finished) return false;
    ++record.finished;
    record.last = ms;
    // best 0 means no best yet, so the first finished run always sets it. An equal time is not a
    // new best: best 5000 and ms 5000 give false.
    if (record.best != 0 && ms >= record.best) return false;
    record.best = ms;
    record.date = date;
    return true;
}

bool RecordsTable::load() {
    // Everything is reset first, so a failed load leaves an empty table that is not damaged.
    levels.clear();
    damaged = false;
    problems.clear();
    if (path.empty()) return false;
    std::error_code code;
    // This tells a file that exists but cannot be read from a missing one. A missing file returns
    // false without marking damage, so a later save can create it.
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(path, code)) && !code;
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!zt::readWholeFile(path, bytes, error)) {
        if (exists) {
            damaged = true;
            problems.push_back("records file " + path + " cannot be read (" + error +
                               "); it is left as it is and this session's times are not saved to it");
        }
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t start = 0;
    std::size_t lineNumber = 0;
    std::size_t faulty = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // For a last line without a line feed, end is text.size(), so start passes the end and the
        // loop stops.
        start = end + 1;
        ++lineNumber;
        // Both CR LF and LF line ends are read.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        int level = 0;
        LevelRecord record;
        if (parseRecord(line, level, record)) {
            // A level repeated later in the file replaces the earlier line.
            levels[level] = std::move(record);
            continue;
        }
        ++faulty;
        if (faulty <= kNamedProblems) {
            problems.push_back("records file " + path + " line " + std::to_string(lineNumber) +
                               " is not a record; the line is skipped");
        }
    }
    if (faulty > 0) {
        damaged = true;
        if (faulty > kNamedProblems) {
            problems.push_back("records file " + path + ": " + std::to_string(faulty - kNamedProblems) +
                               " more lines are not records");
        }
        problems.push_back("records file " + path +
                           " is left as it is; this session's times are not saved to it");
    }
    // true even when damaged; the damaged flag then makes save refuse.
    return true;
}

bool RecordsTable::save(std::string& error) const {
    if (path.empty()) {
        error = "no records file";
        return false;
    }
    // A damaged file is never overwritten, so lines this code cannot read are not lost.
    if (damaged) {
        error = "records file " + path + " is damaged and is left as it is";
        return false;
    }
    std::string text = std::string(kHeader) + "\r\n";
    char line[160];
    for (const auto& [level, record] : levels) {
        // The level is written as two-digit upper-case hex, matching load's base 16. The map gives
        // rows in ascending level order. The date is appended outside the fixed-size buffer.
        std::snprintf(line, sizeof line, "R\t%02X\t%u\t%u\t%u\t%u\t", static_cast<unsigned>(level), record.best,
                      record.finished, record.attempts, record.last);
        text += line;
        text += record.date;
        text += "\r\n";
    }
    std::string why;
    if (!zt::replaceUserFile(path, text.data(), text.size(), why)) {
        error = "records file " + path + " not saved: " + why;
        return false;
    }
    return true;
}
