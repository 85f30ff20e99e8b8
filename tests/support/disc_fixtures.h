// Disc images of the test game, made at test time: the game folder with level files, its
// ISO image by genisoimage, raw-sector wrappings and .cue sheets.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

inline void writeBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<unsigned char> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<unsigned char> patternBytes(std::size_t size, unsigned seed) {
    std::vector<unsigned char> bytes(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(x >> 24);
    }
    return bytes;
}

// The test game's folder ("data" or "data-pal" of build/test-game) with level files added:
// S0 gets BIG.BIN (600 KiB), S1 an empty file, and S1..S3 small files until `levelFiles`
// files (COLOUR.BIN included) lie in S0..S3.
inline void makeGameFolder(const fs::path& out, const std::string& release, int levelFiles = 9) {
    fs::create_directories(out);
    fs::copy(std::string(ZT_BUILD_DIR) + "/test-game/" + release, out, fs::copy_options::recursive);
    int count = 1;
    const auto add = [&](const std::string& path, std::size_t size) {
        if (count >= levelFiles) return;
        fs::create_directories((out / path).parent_path());
        writeBytes(out / path, patternBytes(size, static_cast<unsigned>(count) + 7));
        ++count;
    };
    add("S0/BIG.BIN", 600 * 1024);
    add("S1/EMPTY.BIN", 0);
    for (int i = 0; count < levelFiles; ++i) {
        add(std::string("S").append(std::to_string(1 + i % 3)) + "/L" + std::to_string(i) + ".BIN",
            3000 + 517 * static_cast<std::size_t>(i));
    }
}

// The folder's ISO image by genisoimage; with `extensions` also Rock Ridge and Joliet.
inline bool makeIso(const fs::path& folder, const fs::path& iso, bool extensions) {
    const std::string command = std::string("genisoimage -quiet ") + (extensions ? "-R -J " : "") + "-o '" +
                                iso.string() + "' '" + folder.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

enum class RawKind { Mode1, Mode2Form1, Mode2 };

// The 2048-byte sectors of `iso` as raw 2352-byte Mode 1 or Mode 2 Form 1 sectors (sync,
// BCD address, mode, subheader), or 2336-byte Mode 2 sectors (subheader first).
inline void wrapSectors(const fs::path& iso, const fs::path& out, RawKind kind) {
    const std::vector<unsigned char> user = readBytes(iso);
    std::vector<unsigned char> raw;
    const std::size_t sectors = user.size() / 2048;
    const auto bcd = [](unsigned v) { return static_cast<unsigned char>((v / 10) << 4 | (v % 10)); };
    for (std::size_t n = 0; n < sectors; ++n) {
        std::vector<unsigned char> s;
        if (kind != RawKind::Mode2) {
            s = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
            const unsigned lba = static_cast<unsigned>(n) + 150;
            s.push_back(bcd(lba / 75 / 60));
            s.push_back(bcd(lba / 75 % 60));
            s.push_back(bcd(lba % 75));
            s.push_back(kind == RawKind::Mode1 ? 1 : 2);
        }
        if (kind != RawKind::Mode1) {
            const std::vector<unsigned char> sub{0, 0, 0x08, 0, 0, 0, 0x08, 0};
            s.insert(s.end(), sub.begin(), sub.end());
        }
        s.insert(s.end(), user.begin() + static_cast<std::ptrdiff_t>(n * 2048),
                 user.begin() + static_cast<std::ptrdiff_t>(n * 2048 + 2048));
        s.resize(kind == RawKind::Mode2 ? 2336 : 2352, 0);
        raw.insert(raw.end(), s.begin(), s.end());
    }
    writeBytes(out, raw);
}

inline void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace testsupport
