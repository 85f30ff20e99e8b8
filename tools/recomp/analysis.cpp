// Finding functions and blocks, and the checks that keep a function interpreted.
#include <cstring>
#include <deque>
#include <vector>

#include "tools/recomp/recomp.h"

namespace recomp {

// The header is 2048 bytes, starting with the 8-byte magic. The entry is at 0x10, the text address
// at 0x18 and the text size at 0x1C, read in host byte order by memcpy.
bool readExecutable(const std::vector<std::uint8_t>& file, Image& image, std::string& error) {
    if (file.size() < 2048 || std::memcmp(file.data(), "PS-X EXE", 8) != 0) {
        error = "not a PS-X EXE (no header)";
        return false;
    }
    auto word = [&](size_t offset) {
        u32 v;
        std::memcpy(&v, file.data() + offset, 4);
        return v;
    };
    image.entry = word(0x10);
    image.base = word(0x18);
    const u32 size = word(0x1C);
    if ((image.base & 3) != 0 || (size & 3) != 0 || size == 0) {
        error = "text address or size not word-aligned";
        return false;
    }
    // The file is at least 2048 bytes here, so the subtraction cannot wrap.
    if (size > file.size() - 2048) {
        error = "text size runs past the end of the file";
        return false;
    }
    // Masking off the top three bits maps segment addresses to physical ones, so 0x80010000
    // becomes 0x10000. The text must end within the first 0x1000000 bytes.
    const u32 physical = image.base & 0x1FFFFFFF;
    if (physical >= 0x1000000 || size > 0x1000000 - physical) {
        error = "text lies outside guest RAM";
        return false;
    }
    image.bytes.assign(file.begin() + 2048, file.begin() + 2048 + size);
    image.words.resize(size / 4);
    std::memcpy(image.words.data(), image.bytes.data(), size);
    // words is a word-wise copy of bytes, so both views hold the same text.
    if (!image.contains(image.entry)) {
        error = "entry point outside the text";
        return false;
    }
    return true;
}

// target is written only for branches and jumps. Branch targets are relative to the delay-slot
// address: at 0x80010000 with offset -1, the target is 0x80010000.
Flow flowOf(u32 w, u32 address, u32& target) {
    const u32 op = opOf(w);
    switch (op) {
    case 0:
        switch (functOf(w)) {
        case 8: return Flow::JumpRegister;
        case 9: return Flow::JumpRegisterLink;
        case 13: return Flow::Stop;  // BREAK
        default: return Flow::None;
        }
    case 1:
        target = address + 4 + (immSigned(w) << 2);
        // Masking with 0x1E matches rt 16 and 17, the linking forms of the op-1 branches.
        return (rtOf(w) & 0x1E) == 0x10 ? Flow::BranchLink : Flow::Branch;
    case 2:
    case 3:
        // The top four bits come from the delay-slot address and the 26-bit index is shifted by 2.
        // Index 0x4000 at 0x80010000 gives 0x80010000.
        target = ((address + 4) & 0xF0000000u) | ((w & 0x03FFFFFF) << 2);
        return op == 2 ? Flow::Jump : Flow::JumpLink;
    case 4:
    case 5:
    case 6:
    case 7: target = address + 4 + (immSigned(w) << 2); return Flow::Branch;
    default: return Flow::None;
    }
}

bool translatableWord(u32 w) {
    switch (opOf(w)) {
    case 0: {
        const u32 f = functOf(w);
        return f == 0 || f == 2 || f == 3 || f == 4 || f == 6 || f == 7 || f == 8 || f == 9 || f == 12 || f == 13 ||
               (f >= 16 && f <= 19) || (f >= 24 && f <= 27) || (f >= 32 && f <= 39) || f == 42 || f == 43;
    }
    case 18: {
        // With bit 25 set the word is a coprocessor-2 command. Otherwise only the move forms with
        // rs 0, 2, 4 or 6 are accepted.
        if (w & (1u << 25)) return true;
        const u32 rs = rsOf(w);
        return rs == 0 || rs == 2 || rs == 4 || rs == 6;
    }
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13:
    case 14: case 15: case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 40: case 41: case 42:
    case 43: case 46: case 50: case 58:
        return true;
    default: return false;  // COP0 and invalid words stay interpreted
    }
}

u32 readsOf(u32 w) {
    // The result is a bit mask of register numbers. Register 0 is not removed here; hazard ignores
    // it.
    const u32 rs = 1u << rsOf(w), rt = 1u << rtOf(w);
    switch (opOf(w)) {
    case 0:
        switch (functOf(w)) {
        case 0: case 2: case 3: return rt;
        case 8: case 9: case 17: case 19: return rs;
        // Funct 12 is counted as reading register 4.
        case 12: return 1u << 4;
        case 13: case 16: case 18: return 0;
        default: return rs | rt;
        }
    case 1: case 6: case 7: return rs;
    case 2: case 3: case 15: return 0;
    case 4: case 5: return rs | rt;
    // Coprocessor-2 words read the general register rt only in the rs 4 and 6 move forms.
    case 18: return (!(w & (1u << 25)) && (rsOf(w) == 4 || rsOf(w) == 6)) ? rt : 0;
    // These memory forms read rt too: stores write it out, and opcodes 34 and 38 merge into it.
    case 34: case 38: case 40: case 41: case 42: case 43: case 46: return rs | rt;
    default: return rs;
    }
}

// Returns the register that a load or a coprocessor-2 move into a general register writes, else 0.
// A 0 result also covers loads into r0, whose value no one can observe.
u32 delayedLoadOf(u32 w) {
    switch (opOf(w)) {
    case 32: case 33: case 34: case 35: case 36: case 37: case 38: return rtOf(w);
    case 18: return (!(w & (1u << 25)) && (rsOf(w) == 0 || rsOf(w) == 2)) ? rtOf(w) : 0;
    default: return 0;
    }
}

namespace {

bool isControl(u32 w) {
    u32 target = 0;
    // Address 0 is passed because only the kind of flow matters here, not its target.
    const Flow f = flowOf(w, 0, target);
    return f != Flow::None && f != Flow::Stop;
}

// Does a load into `reg` disturb the instruction `next` (which sees the old value in the interpreter)?
bool hazard(u32 reg, u32 next) {
    u32 reads = readsOf(next);
    const u32 op = opOf(next);
    // LWL and LWR merge with a load in flight into the same register, as translated code does.
    if ((op == 34 || op == 38) && rtOf(next) == reg && rsOf(next) != reg) reads &= ~(1u << reg);
    // Register 0 never causes a hazard.
    return reg != 0 && ((reads >> reg) & 1);
}

// The targets of a compiler's jump table read just before `jr` at `a`: a bound set by
// SLTIU, an address built by LUI and ADDIU (or the load's offset), and a LW of the target.
// Empty unless every entry lies inside the function.
std::vector<u32> jumpTable(const Image& image, const Function& f, u32 a) {
    const u32 reg = rsOf(image.word(a));
    u32 bound = 0, high = 0, low = 0, offset = 0;
    bool load = false, upper = false;
    // The walk goes back at most 12 words and stops at any control word. The LW into the jr
    // register gives offset, a later-found LUI gives high, an ADDIU with rs == rt gives low, and
    // an SLTIU gives the bound. For example, LUI 0x8002, ADDIU -0x10 and LW offset 0 give a table
    // at 0x8001FFF0.
    for (u32 back = 1; back <= 12 && image.contains(a - 4 * back); ++back) {
        const u32 w = image.word(a - 4 * back);
        u32 target = 0;
        if (flowOf(w, a - 4 * back, target) != Flow::None) break;
        if (opOf(w) == 35 && rtOf(w) == reg && !load) {
            load = true;
            offset = immSigned(w);
        } else if (opOf(w) == 15 && load && !upper) {
            upper = true;
            high = (w & 0xFFFF) << 16;
        } else if (opOf(w) == 9 && load && !upper && rsOf(w) == rtOf(w)) {
            low = immSigned(w);
        } else if (opOf(w) == 11 && bound == 0) {
            bound = w & 0xFFFF;
        }
    }
    // The bound may come before the block, in the branch that guards it.
    for (u32 back = 1; back <= 16 && bound == 0 && image.contains(a - 4 * back); ++back) {
        const u32 w = image.word(a - 4 * back);
        if (opOf(w) == 11) bound = w & 0xFFFF;
    }
    std::vector<u32> targets;
    // A missing load, LUI or bound, or a bound above 1024, yields no targets.
    if (!load || !upper || bound == 0 || bound > 1024) return targets;
    const u32 table = high + low + offset;
    for (u32 i = 0; i < bound; ++i) {
        const u32 at = table + 4 * i;
        if (!image.contains(at)) return {};
        const u32 t = image.word(at);
        if (!(t >= f.entry && t < f.limit && image.contains(t))) return {};
        targets.push_back(t);
    }
    return targets;
}

// A worklist walks straight-line runs from the entry, recording each address once. fail keeps only
// the first reason, and calls collects link targets for analyse.
void explore(const Image& image, Function& f, std::set<u32>& calls) {
    std::deque<u32> work{f.entry};
    f.leaders.insert(f.entry);
    auto inside = [&](u32 a) { return a >= f.entry && a < f.limit && image.contains(a); };
    auto fail = [&](const std::string& why) {
        if (f.translatable) f.reason = why;
        f.translatable = false;
    };
    while (!work.empty()) {
        u32 a = work.front();
        work.pop_front();
        // A run ends on leaving the function's range or on reaching an address already explored.
        while (inside(a) && !f.instructions.count(a)) {
            const u32 w = image.word(a);
            f.instructions.insert(a);
            if (!translatableWord(w)) fail("untranslatable instruction");
            u32 target = 0;
            const Flow flow = flowOf(w, a, target);
            if (flow == Flow::Stop) break;
            if (flow == Flow::None) {
                a += 4;
                continue;
            }
            const u32 slot = a + 4;
            if (!inside(slot)) {
                fail("delay slot outside the function");
                break;
            }
            if (isControl(image.word(slot))) fail("branch in a delay slot");
            if (!translatableWord(image.word(slot))) fail("untranslatable instruction");
            f.instructions.insert(slot);
            f.delaySlots.insert(slot);
            if (flow == Flow::JumpRegisterLink && rdOf(w) != 31) fail("link register other than r31");
            if (flow == Flow::JumpLink || flow == Flow::BranchLink) {
                // Call targets are only collected, not explored here. Misaligned ones are dropped.
                if ((target & 3) == 0) calls.insert(target);
            }
            if ((flow == Flow::Branch || flow == Flow::Jump) && inside(target)) {
                f.leaders.insert(target);
                work.push_back(target);
            }
            // jr r31 is taken as a return. Any other jr follows the jump-table targets, and adds
            // nothing when no table is recognised.
            if (flow == Flow::JumpRegister && rsOf(w) != 31) {
                for (u32 t : jumpTable(image, f, a)) {
                    f.leaders.insert(t);
                    work.push_back(t);
                }
            }
            // Unconditional transfers end the run. Otherwise the walk continues after the delay
            // slot, and that address starts a block: the return point or the not-taken path.
            if (flow == Flow::Jump || flow == Flow::JumpRegister) break;
            a += 8;
            f.leaders.insert(a);
        }
    }
    // The instruction after each delay slot starts a block. A leader that lands on a delay slot
    // fails the function.
    for (u32 s : f.delaySlots) {
        if (f.instructions.count(s + 4)) f.leaders.insert(s + 4);
        if (f.leaders.count(s)) fail("jump into a delay slot");
    }
    // Translated code keeps no load delay: a load whose next instruction reads its register stays interpreted.
    for (u32 a : f.instructions) {
        const u32 reg = delayedLoadOf(image.word(a));
        if (reg == 0) continue;
        std::vector<u32> next;
        // For a load in a delay slot, the next instruction is the branch or jump target, plus the
        // fall-through for conditional branches. After jr and jalr it is not checked.
        if (f.delaySlots.count(a)) {
            const u32 branch = image.word(a - 4);
            u32 target = 0;
            const Flow flow = flowOf(branch, a - 4, target);
            if (flow == Flow::Branch || flow == Flow::Jump || flow == Flow::JumpLink || flow == Flow::BranchLink) {
                next.push_back(target);
            }
            if (flow == Flow::Branch || flow == Flow::BranchLink) next.push_back(a + 4);
        } else {
            next.push_back(a + 4);
        }
        for (u32 n : next) {
            if (image.contains(n) && hazard(reg, image.word(n))) fail("load delay used");
        }
    }
}

}  // namespace

Program analyse(const Image& image, u32 low, u32 high) {
    Program program;
    // Entries are the program entry plus every op-3 word's target within the text, data words
    // included.
    std::set<u32> entries{image.entry};
    // Every JAL target found in the text is a function entry.
    for (size_t i = 0; i < image.words.size(); ++i) {
        const u32 w = image.words[i];
        if (opOf(w) == 3) {
            u32 target = 0;
            flowOf(w, image.base + static_cast<u32>(4 * i), target);
            if (image.contains(target)) entries.insert(target);
        }
    }
    std::set<u32> all = entries;
    // Extents first need every entry: iterate until calls found during exploration add nothing.
    for (;;) {
        program.functions.clear();
        std::set<u32> calls;
        for (auto it = all.begin(); it != all.end(); ++it) {
            auto next = std::next(it);
            Function f;
            f.entry = *it;
            // Each function extends to the next entry or to the end of the text. A new entry
            // shortens its predecessor, so every function is explored again on each pass.
            f.limit = next == all.end() ? image.base + static_cast<u32>(image.words.size() * 4) : *next;
            explore(image, f, calls);
            // Functions whose entry lies outside [low, high] are still explored, so their calls
            // count, but they stay interpreted.
            if (f.entry < low || f.entry > high) {
                f.translatable = false;
                f.reason = "outside the range";
            }
            program.functions.emplace(f.entry, std::move(f));
        }
        bool grew = false;
        for (u32 c : calls) {
            if (image.contains(c) && all.insert(c).second) grew = true;
        }
        // The loop ends at a fixed point, when no new call target inside the text appeared in a
        // full pass.
        if (!grew) break;
    }
    return program;
}

}  // namespace recomp
