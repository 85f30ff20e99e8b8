// Reader of the game data appended to the program file.
#include <cstring>
#include <fstream>

#include "console/disc/bundle.h"
#include "console/disc/stream_seek.h"
#include "platform/files.h"

namespace psx {

namespace {

// Compared against bytes 16–23 of the file's last 24 bytes.
constexpr char kMagic[8] = {'Z', 'T', '2', 'B', 'U', 'N', 'D', 'L'};

// Reads count bytes, least significant first: {0x34, 0x12} with count 2 gives 0x1234; count is
// never above 8 here.
u64 littleEndian(const u8* bytes, int count) {
    u64 value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

}  // namespace

// All state is reset first, so a failed open never leaves entries from an earlier file.
bool Bundle::open(const std::string& file) {
    entries.clear();
    path = file;
    error.clear();
    damaged = false;

    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        error = "cannot open " + file;
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    // A file shorter than the trailer is an ordinary file, not damage.
    if (end < static_cast<std::streamoff>(kTrailerSize)) {
        error = file + " carries no appended game data";
        return false;
    }
    const u64 fileSize = static_cast<u64>(end);
    const u64 room = fileSize - kTrailerSize;
    u8 raw[kTrailerSize];
    in.seekg(static_cast<std::streamoff>(room));
    if (!in.read(reinterpret_cast<char*>(raw), kTrailerSize)) {
        error = "cannot read " + file;
        return false;
    }
    BundleTrailer trailer;
    trailer.directoryOffset = littleEndian(raw, 8);
    trailer.directorySize = littleEndian(raw + 8, 8);
    std::memcpy(trailer.magic, raw + 16, 8);
    // Without the magic the file carries no bundle, and damaged stays false.
    if (std::memcmp(trailer.magic, kMagic, 8) != 0) {
        error = file + " carries no appended game data";
        return false;
    }

    // From here on the file claims to carry game data: every failure is damage.
    damaged = true;
    const std::string damage = "the game data appended to " + file + " is damaged: ";
    const u64 directoryOffset = trailer.directoryOffset;
    const u64 directorySize = trailer.directorySize;
    // directorySize is tested against room first, so room - directorySize cannot wrap. For a
    // 1000-byte file, room is 976, and a 100-byte directory must start at 876.
    if (directorySize > room || directoryOffset != room - directorySize) {
        error = damage + "its directory does not end where the trailer begins";
        return false;
    }
    if (directorySize < 4) {
        error = damage + "its directory is shorter than 4 bytes";
        return false;
    }
    std::vector<u8> directory(static_cast<size_t>(directorySize));
    if (!seekStream(in, directoryOffset, 0) ||
        !in.read(reinterpret_cast<char*>(directory.data()), static_cast<std::streamsize>(directorySize))) {
        error = damage + "its directory cannot be read";
        return false;
    }

    // The count comes from the file; the loop is bounded by the fit checks below, not by the
    // count. Each record is a 2-byte name length, the name, an 8-byte offset and an 8-byte size.
    const u64 count = littleEndian(directory.data(), 4);
    u64 position = 4;
    for (u64 i = 0; i < count; ++i) {
        if (position + 2 > directorySize) {
            error = damage + "entry " + std::to_string(i) + " does not fit its directory";
            entries.clear();
            return false;
        }
        const u64 nameLength = littleEndian(directory.data() + position, 2);
        // nameLength is at most 65535 and position at most directorySize, so this sum cannot
        // overflow.
        if (position + 2 + nameLength + 16 > directorySize) {
            error = damage + "entry " + std::to_string(i) + " does not fit its directory";
            entries.clear();
            return false;
        }
        const u8* record = directory.data() + position + 2;
        BundleEntry entry;
        entry.name.assign(reinterpret_cast<const char*>(record), static_cast<size_t>(nameLength));
        entry.offset = littleEndian(record + nameLength, 8);
        entry.size = littleEndian(record + nameLength + 8, 8);
        // The entry must end at or before the directory. The size is tested first so the
        // subtraction cannot wrap: offset 10 with size 20 needs directoryOffset of at least 30.
        if (entry.size > directoryOffset || entry.offset > directoryOffset - entry.size) {
            error = damage + "entry \"" + entry.name + "\" lies outside the packed data";
            entries.clear();
            return false;
        }
        entries.push_back(std::move(entry));
        position += 2 + nameLength + 16;
    }
    // A bundle with zero entries also counts as damage.
    if (entries.empty()) {
        error = damage + "it holds no entries";
        return false;
    }
    damaged = false;
    return true;
}

bool Bundle::openOwnProgram() {
    const std::string self = zt::programPath();
    if (self.empty()) {
        // open is not reached on this path, so the reset it does is repeated here.
        entries.clear();
        error = "the program's own path is unknown";
        damaged = false;
        return false;
    }
    return open(self);
}

bool Bundle::readEntry(const std::string& name, std::vector<u8>& output) const {
    for (const BundleEntry& entry : entries) {
        if (entry.name != name) continue;
        // The file is reopened on each call. The scan is linear, so among entries with the same
        // name the first one wins.
        std::ifstream in(path, std::ios::binary);
        if (!in.is_open()) return false;
        output.resize(static_cast<size_t>(entry.size));
        if (!seekStream(in, entry.offset, 0)) return false;
        in.read(reinterpret_cast<char*>(output.data()), static_cast<std::streamsize>(entry.size));
        // A short read returns false; output is still resized and partly filled.
        return in.good();
    }
    return false;
}

}  // namespace psx
