// Writing the C++ of the translated routines and their entry table.
#include <algorithm>
#include <cstdio>

#include "protocol/sha256.h"
#include "tools/recomp/recomp.h"

namespace recomp {

namespace {

std::string hex(u32 v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08Xu", v);
    return text;
}

std::string name8(u32 v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

std::string reg(u32 n) { return "r[" + std::to_string(n) + "]"; }

// `target = value` unless the target is r0.
std::string set(u32 rd, const std::string& value) {
    if (rd == 0) return "(void)(" + value + ");";
    return reg(rd) + " = " + value + ";";
}

std::string fault(u32 rest, const char* format, const std::string& a, u32 pc) {
    return "psx::nativeFault(m, " + std::to_string(rest) + ", \"" + format + "\", " + a + ", " + hex(pc) + ");";
}

std::string busCheck(u32 rest, u32 pc) {
    return "if (c.busError) " + fault(rest, "access to unmapped address %08x at %08x", "c.busErrorAddress", pc);
}

// The address of a load or store and its alignment check.
std::string address(u32 w, u32 mask, u32 rest, u32 pc) {
    std::string s = "const u32 a = " + reg(rsOf(w)) + " + " + hex(immSigned(w)) + "; ";
    if (mask) s += "if (a & " + std::to_string(mask) + ") " + fault(rest, "unaligned access %08x at %08x", "a", pc) + " ";
    return s;
}

// One instruction that does not move control.
std::string operation(u32 w, u32 pc, u32 rest) {
    const u32 rs = rsOf(w), rt = rtOf(w), rd = rdOf(w), sa = saOf(w);
    const std::string a = reg(rs), b = reg(rt), imm = hex(immSigned(w)), immz = hex(w & 0xFFFF);
    switch (opOf(w)) {
    case 0:
        switch (functOf(w)) {
        case 0: return set(rd, b + " << " + std::to_string(sa));
        case 2: return set(rd, b + " >> " + std::to_string(sa));
        case 3: return set(rd, "static_cast<u32>(static_cast<i32>(" + b + ") >> " + std::to_string(sa) + ")");
        case 4: return set(rd, b + " << (" + a + " & 31)");
        case 6: return set(rd, b + " >> (" + a + " & 31)");
        case 7: return set(rd, "static_cast<u32>(static_cast<i32>(" + b + ") >> (" + a + " & 31))");
        case 12: return "m.syscall(" + hex((w >> 6) & 0xFFFFF) + ", " + hex(pc) + ");";
        case 13:
            return "c.instructions -= " + std::to_string(rest) + "; m.raiseBreak(" + hex((w >> 6) & 0xFFFFF) + ", " +
                   hex(pc) + ");";
        case 16: return set(rd, "c.hi");
        case 17: return "c.hi = " + a + ";";
        case 18: return set(rd, "c.lo");
        case 19: return "c.lo = " + a + ";";
        case 24: return "c.mult(static_cast<i32>(" + a + "), static_cast<i32>(" + b + "));";
        case 25:
            return "{ const u64 p = static_cast<u64>(" + a + ") * " + b +
                   "; c.lo = static_cast<u32>(p); c.hi = static_cast<u32>(p >> 32); }";
        case 26: return "c.div(static_cast<i32>(" + a + "), static_cast<i32>(" + b + "));";
        case 27:
            return "{ const u32 x = " + a + ", y = " + b +
                   "; if (y == 0) { c.lo = 0xFFFFFFFFu; c.hi = x; } else { c.lo = x / y; c.hi = x % y; } }";
        case 32:
            return "{ const u32 x = " + a + ", y = " + b + ", z = x + y; if (~(x ^ y) & (x ^ z) & 0x80000000u) " +
                   fault(rest, "add overflow at %08x", hex(pc), 0) + " " + set(rd, "z") + " }";
        case 33: return set(rd, a + " + " + b);
        case 34:
            return "{ const u32 x = " + a + ", y = " + b + ", z = x - y; if ((x ^ y) & (x ^ z) & 0x80000000u) " +
                   fault(rest, "sub overflow at %08x", hex(pc), 0) + " " + set(rd, "z") + " }";
        case 35: return set(rd, a + " - " + b);
        case 36: return set(rd, a + " & " + b);
        case 37: return set(rd, a + " | " + b);
        case 38: return set(rd, a + " ^ " + b);
        case 39: return set(rd, "~(" + a + " | " + b + ")");
        case 42: return set(rd, "static_cast<i32>(" + a + ") < static_cast<i32>(" + b + ") ? 1u : 0u");
        case 43: return set(rd, a + " < " + b + " ? 1u : 0u");
        }
        break;
    case 8:
        return "{ const u32 x = " + a + ", y = " + imm + ", z = x + y; if (~(x ^ y) & (x ^ z) & 0x80000000u) " +
               fault(rest, "addi overflow at %08x", hex(pc), 0) + " " + set(rt, "z") + " }";
    case 9: return set(rt, a + " + " + imm);
    case 10: return set(rt, "static_cast<i32>(" + a + ") < static_cast<i32>(" + imm + ") ? 1u : 0u");
    case 11: return set(rt, a + " < " + imm + " ? 1u : 0u");
    case 12: return set(rt, a + " & " + immz);
    case 13: return set(rt, a + " | " + immz);
    case 14: return set(rt, a + " ^ " + immz);
    case 15: return set(rt, hex((w & 0xFFFF) << 16));
    case 18:
        if (w & (1u << 25)) return "c.gtePc = " + hex(pc) + "; c.gteCommand(" + hex(w & 0x1FFFFFF) + ");";
        switch (rs) {
        case 0: return set(rt, "c.gteReadData(" + std::to_string(rd) + ")");
        case 2: return set(rt, "c.gteReadControl(" + std::to_string(rd) + ")");
        case 4: return "c.gteWriteData(" + std::to_string(rd) + ", " + b + ");";
        case 6: return "c.gteWriteControl(" + std::to_string(rd) + ", " + b + ");";
        }
        break;
    case 32:
        return "{ " + address(w, 0, rest, pc) + "const u32 v = c.readAligned<1>(a); " + busCheck(rest, pc) + " " +
               set(rt, "static_cast<u32>(static_cast<i32>(static_cast<i8>(v)))") + " }";
    case 36: return "{ " + address(w, 0, rest, pc) + "const u32 v = c.readAligned<1>(a); " + busCheck(rest, pc) + " " + set(rt, "v") + " }";
    case 33:
        return "{ " + address(w, 1, rest, pc) + "const u32 v = c.readAligned<2>(a); " + busCheck(rest, pc) + " " +
               set(rt, "static_cast<u32>(static_cast<i32>(static_cast<i16>(v)))") + " }";
    case 37: return "{ " + address(w, 1, rest, pc) + "const u32 v = c.readAligned<2>(a); " + busCheck(rest, pc) + " " + set(rt, "v") + " }";
    case 35: return "{ " + address(w, 3, rest, pc) + "const u32 v = c.readAligned<4>(a); " + busCheck(rest, pc) + " " + set(rt, "v") + " }";
    case 34: return "{ " + address(w, 0, rest, pc) + "const u32 v = c.lwl(a, " + b + "); " + busCheck(rest, pc) + " " + set(rt, "v") + " }";
    case 38: return "{ " + address(w, 0, rest, pc) + "const u32 v = c.lwr(a, " + b + "); " + busCheck(rest, pc) + " " + set(rt, "v") + " }";
    case 40: return "{ " + address(w, 0, rest, pc) + "c.writeAligned<1>(a, " + b + "); " + busCheck(rest, pc) + " }";
    case 41: return "{ " + address(w, 1, rest, pc) + "c.writeAligned<2>(a, " + b + "); " + busCheck(rest, pc) + " }";
    case 43: return "{ " + address(w, 3, rest, pc) + "c.writeAligned<4>(a, " + b + "); " + busCheck(rest, pc) + " }";
    case 42: return "{ " + address(w, 0, rest, pc) + "c.swl(a, " + b + "); " + busCheck(rest, pc) + " }";
    case 46: return "{ " + address(w, 0, rest, pc) + "c.swr(a, " + b + "); " + busCheck(rest, pc) + " }";
    case 50:
        return "{ " + address(w, 3, rest, pc) + "const u32 v = c.readAligned<4>(a); " + busCheck(rest, pc) +
               " c.gteWriteData(" + std::to_string(rt) + ", v); }";
    case 58:
        return "{ " + address(w, 3, rest, pc) + "c.writeAligned<4>(a, c.gteReadData(" + std::to_string(rt) + ")); " +
               busCheck(rest, pc) + " }";
    }
    return "/* not reached */";
}

struct Writer {
    const Image& image;
    const Program& program;
    std::string out;

    bool translated(u32 target) const {
        auto it = program.functions.find(target);
        return it != program.functions.end() && it->second.translatable;
    }

    // Control leaves the routine for `target` and does not come back (a tail call).
    std::string tail(const std::string& target) {
        return "{ const u32 back = r[31]; m.dispatch(" + target + "); if (back != ra0) psx::nativeLeave(m, back); return; }";
    }

    std::string call(u32 target) {
        if (translated(target)) return "psx::nativeCall(m, " + hex(target) + ");";
        return "m.dispatch(" + hex(target) + ");";
    }

    std::string transfer(const Function& f, u32 target) {
        if (f.instructions.count(target)) return "goto L_" + name8(target) + ";";
        return tail(hex(target));
    }

    void routine(const Function& f) {
        out += "void recomp_" + name8(f.entry) + "(Platform& m, u32) {\n";
        out += "    r3000::Cpu& c = m.cpu;\n    u32* const r = c.gpr;\n    const u32 ra0 = r[31];\n    (void)ra0;\n";
        for (auto it = f.leaders.begin(); it != f.leaders.end(); ++it) {
            const u32 start = *it;
            if (!f.instructions.count(start)) continue;
            // The block: up to the next leader or through a delay slot.
            std::vector<u32> block;
            for (u32 a = start; f.instructions.count(a) && (a == start || !f.leaders.count(a)); a += 4) {
                block.push_back(a);
                if (f.delaySlots.count(a)) break;
                u32 target = 0;
                if (flowOf(image.word(a), a, target) == Flow::Stop) break;
            }
            const u32 count = static_cast<u32>(block.size());
            out += "L_" + name8(start) + ":\n";
            out += "    c.instructions += " + std::to_string(count) + ";\n    if (c.instructions >= m.nextCheck) m.tick();\n";
            bool ended = false;
            for (u32 i = 0; i < count; ++i) {
                const u32 a = block[i];
                const u32 w = image.word(a);
                u32 target = 0;
                const Flow flow = flowOf(w, a, target);
                const u32 rest = count - 1 - i;
                if (flow == Flow::None || flow == Flow::Stop) {
                    out += "    " + operation(w, a, rest) + "\n";
                    if (flow == Flow::Stop) ended = true;
                    continue;
                }
                const u32 slot = a + 4;
                const std::string slotCode = operation(image.word(slot), slot, 0);
                const u32 rs = rsOf(w), rt = rtOf(w);
                const std::string ret = hex(a + 8);
                out += "    {\n";
                switch (flow) {
                case Flow::Branch:
                case Flow::BranchLink: {
                    std::string cond;
                    switch (opOf(w)) {
                    case 1:
                        cond = (rt & 1) ? "static_cast<i32>(" + reg(rs) + ") >= 0" : "static_cast<i32>(" + reg(rs) + ") < 0";
                        break;
                    case 4: cond = rs == rt ? "true" : reg(rs) + " == " + reg(rt); break;
                    case 5: cond = rs == rt ? "false" : reg(rs) + " != " + reg(rt); break;
                    case 6: cond = "static_cast<i32>(" + reg(rs) + ") <= 0"; break;
                    case 7: cond = "static_cast<i32>(" + reg(rs) + ") > 0"; break;
                    }
                    out += "        const bool taken = " + cond + ";\n";
                    if (flow == Flow::BranchLink) out += "        r[31] = " + ret + ";\n";
                    out += "        " + slotCode + "\n";
                    if (flow == Flow::BranchLink) {
                        out += "        if (taken) " + call(target) + "\n";
                    } else {
                        out += "        if (taken) " + transfer(f, target) + "\n";
                    }
                    break;
                }
                case Flow::Jump:
                    out += "        " + slotCode + "\n        " + transfer(f, target) + "\n";
                    ended = true;
                    break;
                case Flow::JumpLink:
                    out += "        r[31] = " + ret + ";\n        " + slotCode + "\n        " + call(target) + "\n";
                    break;
                case Flow::JumpRegister:
                    out += "        const u32 target = " + reg(rs) + ";\n        " + slotCode + "\n";
                    if (rs == 31) {
                        out += "        if (target == ra0) return;\n        psx::nativeLeave(m, target);\n";
                    } else {
                        out += "        switch (target) {\n";
                        for (u32 l : f.leaders) {
                            if (f.instructions.count(l)) out += "        case " + hex(l) + ": goto L_" + name8(l) + ";\n";
                        }
                        out += "        default: " + tail("target") + "\n        }\n";
                    }
                    ended = true;
                    break;
                case Flow::JumpRegisterLink:
                    out += "        const u32 target = " + reg(rs) + ";\n        r[31] = " + ret + ";\n        " + slotCode +
                           "\n        m.dispatch(target);\n";
                    break;
                default: break;
                }
                out += "    }\n";
                break;  // the delay slot was the block's last instruction
            }
            if (!ended) {
                const u32 next = block.back() + 4;
                out += "    " + transfer(f, next) + "\n";
            }
        }
        out += "}\n\n";
    }
};

}  // namespace

std::string emit(const Image& image, const Program& program, const EmitOptions& options, EmitSummary& summary) {
    Writer writer{image, program, {}};
    std::string& out = writer.out;
    out += "// Generated by recomp: translated guest code. Do not edit.\n";
    out += "#include \"console/native/native_generated.h\"\n\nnamespace " + options.space + " {\n\n";
    out += "using psx::Platform;\n\n";
    u32 low = 0xFFFFFFFF, high = 0;
    for (const auto& [entry, f] : program.functions) {
        if (!f.translatable) {
            ++summary.leftOut;
            continue;
        }
        out += "void recomp_" + name8(entry) + "(Platform& m, u32 entry);\n";
        out += "void entry_" + name8(entry) + "(Platform& m) { recomp_" + name8(entry) + "(m, " + hex(entry) + "); }\n";
        low = std::min(low, *f.instructions.begin());
        high = std::max(high, *f.instructions.rbegin() + 4);
    }
    out += "\n";
    for (const auto& [entry, f] : program.functions) {
        if (!f.translatable) continue;
        writer.routine(f);
        ++summary.routines;
        summary.instructions += f.instructions.size();
    }
    if (summary.routines == 0) low = high = image.base;
    const Sha256::Digest digest = Sha256::hash(image.bytes.data() + (low - image.base), high - low);
    const std::string tableName = options.game ? "gameNativeTable" : "nativeTable";
    out += "const psx::NativeEntry kNativeEntries[] = {\n";
    for (const auto& [entry, f] : program.functions) {
        if (f.translatable) out += "    {" + hex(entry) + ", entry_" + name8(entry) + "},\n";
    }
    out += "    {0, nullptr},\n};\n";
    out += "const u32 kNativeEntryCount = " + std::to_string(summary.routines) + ";\n\n";
    out += "static const psx::NativeExtent kExtents[] = {\n";
    for (const auto& [entry, f] : program.functions) {
        if (f.translatable) out += "    {" + hex(*f.instructions.begin()) + ", " + hex(*f.instructions.rbegin() + 4) + "},\n";
    }
    out += "    {0, 0},\n};\n\n";
    out += "const psx::NativeTable& " + tableName + "() {\n    static const u8 digest[32] = {";
    for (size_t i = 0; i < digest.size(); ++i) out += (i ? ", " : "") + std::to_string(digest[i]);
    out += "};\n    static const psx::NativeTable table{kNativeEntries, kNativeEntryCount, " + hex(low) + ", " + hex(high) +
           ", digest, kExtents};\n    return table;\n}\n\n}  // namespace " + options.space + "\n";
    return out;
}

}  // namespace recomp
