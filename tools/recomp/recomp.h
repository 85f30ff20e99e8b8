// recomp: translates the MIPS code of a PS-X EXE into C++ routines for console/native.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace recomp {

using u32 = std::uint32_t;

// The text of an executable as the guest sees it.
struct Image {
    u32 base = 0;
    u32 entry = 0;
    std::vector<u32> words;
    std::vector<std::uint8_t> bytes;

    bool contains(u32 address) const { return address - base < words.size() * 4 && (address & 3) == 0; }
    u32 word(u32 address) const { return words[(address - base) >> 2]; }
};

// Reads a PS-X EXE; false with a message for anything that is not one.
bool readExecutable(const std::vector<std::uint8_t>& file, Image& image, std::string& error);

// One guest function as found from its entry.
struct Function {
    u32 entry = 0;
    u32 limit = 0;                  // first address past its extent
    std::set<u32> instructions;     // addresses reached
    std::set<u32> leaders;          // block starts
    std::set<u32> delaySlots;
    bool translatable = true;
    std::string reason;             // why not
};

struct Program {
    std::map<u32, Function> functions;  // by entry
};

// Finds functions (the entry and every JAL target) and their blocks.
Program analyse(const Image& image, u32 low, u32 high);

struct EmitOptions {
    std::string space;  // C++ namespace of the output
    bool game = false;  // names of the game's table
};

struct EmitSummary {
    size_t routines = 0;
    size_t instructions = 0;
    size_t leftOut = 0;
};

// The C++ source of the translation.
std::string emit(const Image& image, const Program& program, const EmitOptions& options, EmitSummary& summary);

// Instruction fields.
inline u32 opOf(u32 w) { return w >> 26; }
inline u32 rsOf(u32 w) { return (w >> 21) & 31; }
inline u32 rtOf(u32 w) { return (w >> 16) & 31; }
inline u32 rdOf(u32 w) { return (w >> 11) & 31; }
inline u32 saOf(u32 w) { return (w >> 6) & 31; }
inline u32 functOf(u32 w) { return w & 63; }
inline u32 immSigned(u32 w) { return static_cast<u32>(static_cast<std::int32_t>(static_cast<std::int16_t>(w & 0xFFFF))); }

enum class Flow { None, Branch, BranchLink, Jump, JumpLink, JumpRegister, JumpRegisterLink, Stop };

// How an instruction moves control; `target` for the static ones.
Flow flowOf(u32 word, u32 address, u32& target);
// Whether the interpreter knows the instruction and translated code may carry it out.
bool translatableWord(u32 word);
// Registers an instruction reads (bit mask) and the register a delayed load writes (0: none).
u32 readsOf(u32 word);
u32 delayedLoadOf(u32 word);

}  // namespace recomp
