// elf2exe: turns a little-endian MIPS ELF32 executable into a PS-X EXE image.
//   elf2exe input.elf output.exe
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

int fail(const std::string& message) {
    std::fprintf(stderr, "elf2exe: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: elf2exe input.elf output.exe");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return fail(std::string("cannot open ") + argv[1]);
    std::vector<uint8_t> elf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 52 bytes is the size of an ELF32 header. Byte 4 equal to 1 selects the 32-bit class and byte
    // 5 equal to 1 selects little-endian data, so the le32/le16 reads below are valid.
    if (elf.size() < 52 || std::memcmp(elf.data(), "\x7f" "ELF", 4) != 0 || elf[4] != 1 || elf[5] != 1)
        return fail("not a little-endian ELF32 file");
    // These are e_entry, e_phoff, e_phentsize and e_phnum of the ELF32 header.
    const uint32_t entry = le32(elf, 24);
    const uint32_t phoff = le32(elf, 28);
    const uint16_t phentsize = le16(elf, 42);
    const uint16_t phnum = le16(elf, 44);

    struct Segment {
        uint32_t vaddr, offset, filesz;
    };
    std::vector<Segment> segments;
    // low and high become the lowest start and the highest end address of the kept segments. The
    // EXE text spans [low, high).
    uint32_t low = 0xFFFFFFFF, high = 0;
    for (uint16_t i = 0; i < phnum; ++i) {
        // The offset is computed in size_t so that a large phoff plus index times entry size is
        // compared against the file size without 32-bit wraparound.
        const size_t at = static_cast<size_t>(phoff) + static_cast<size_t>(i) * phentsize;
        if (at + 32 > elf.size()) return fail("program header outside the file");
        if (le32(elf, at) != 1) continue;  // PT_LOAD only
        // The fields read are p_vaddr at 8, p_offset at 4 and p_filesz at 16. p_memsz is not read,
        // so only file-backed bytes count toward high.
        Segment s{le32(elf, at + 8), le32(elf, at + 4), le32(elf, at + 16)};
        if (s.filesz == 0) continue;
        if (static_cast<size_t>(s.offset) + s.filesz > elf.size()) return fail("segment outside the file");
        segments.push_back(s);
        low = std::min(low, s.vaddr);
        high = std::max(high, s.vaddr + s.filesz);
    }
    if (segments.empty()) return fail("no loadable segment");

    // The span is rounded up to a multiple of 2048, so a span of 5000 bytes becomes 6144.
    const uint32_t textSize = ((high - low) + 2047) & ~2047u;
    // There is a 2048-byte header, then the text. The zero fill leaves gaps between segments and
    // the tail padding at zero.
    std::vector<uint8_t> exe(2048 + textSize, 0);
    std::memcpy(exe.data(), "PS-X EXE", 8);
    // Offsets 0x10 (entry), 0x18 (load address) and 0x1C (text size) are the same fields that
    // readExecutable in the recompiler reads back.
    put32(exe, 0x10, entry);
    put32(exe, 0x14, 0);
    put32(exe, 0x18, low);
    put32(exe, 0x1C, textSize);
    // Each segment's file bytes land at their address minus low, after the header.
    for (const Segment& s : segments) std::memcpy(exe.data() + 2048 + (s.vaddr - low), elf.data() + s.offset, s.filesz);

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    if (!out.write(reinterpret_cast<const char*>(exe.data()), static_cast<std::streamsize>(exe.size())))
        return fail(std::string("cannot write ") + argv[2]);
    return 0;
}
