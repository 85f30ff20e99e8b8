// After-loop steps and the disc-read log.
#include "app/after_loop.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/audio_output.h"
#include "platform/files.h"

namespace {

// Each switch is checked on its own, so a run can print the peek words, the find matches, both or
// neither.
void printGuestWords(psx::Platform& machine, const EnvironmentSwitches& switches) {
    if (switches.peek) {
        for (std::int64_t i = 0; i < switches.peek->count; ++i) {
            // Peek words are consecutive 32-bit reads: with address 0x80010000 and count 3 the
            // lines show 0x80010000, 0x80010004 and 0x80010008.
            const u32 address = switches.peek->address + static_cast<u32>(i) * 4;
            std::printf("[find] %08x: %08x\n", address, machine.read32(address));
        }
    }
    if (switches.findWord) {
        // The scan reads every 4-byte-aligned address from 0x80000000 through 0x801FFFFC, 524288
        // reads in all, and prints a line for each match.
        for (u32 address = 0x80000000; address <= 0x801FFFFC; address += 4) {
            if (machine.read32(address) != *switches.findWord) continue;
            // The match and the three words after it are printed as signed ints, so a word
            // 0xFFFFFFFF shows as -1.
            std::printf("[find] %08x = %d: next words %d %d %d\n", address, static_cast<int>(*switches.findWord),
                        static_cast<int>(machine.read32(address + 4)), static_cast<int>(machine.read32(address + 8)),
                        static_cast<int>(machine.read32(address + 12)));
        }
    }
}

// Prints three "[hw]" lines: the CD-ROM controller's counters, the SPU register values at this
// moment, and how often SPU registers were written.
void printHardwareSummary(psx::Platform& machine) {
    const auto& cd = machine.cdrom;
    // The commandCounts indices 0x0D, 0x09 and 0x03 are the ones the text labels Setfilter, Pause
    // and Play(CD-DA). modeBitsSeen is shown as two hex digits.
    std::printf("[hw] frames %llu, CD sectors %llu, Setmode bits ever set %02x (bit6 = XA-ADPCM, bit0 = CD-DA), "
                "Setfilter x%llu, Pause x%llu, Play(CD-DA) x%llu\n",
                static_cast<unsigned long long>(machine.frameCount), static_cast<unsigned long long>(cd.sectorsRead),
                cd.modeBitsSeen, static_cast<unsigned long long>(cd.commandCounts[0x0D]),
                static_cast<unsigned long long>(cd.commandCounts[0x09]),
                static_cast<unsigned long long>(cd.commandCounts[0x03]));
    // Each register is read as a 2-byte I/O access, and only the low 16 bits are kept.
    const auto reg = [&machine](u32 address) { return machine.ioRead(address, 2) & 0xFFFF; };
    // EON is printed from two registers as one 8-digit value: the register at 1D9A first, then the
    // one at 1D98.
    std::printf("[hw] SPU registers now: SPUCNT %04x, mBASE %04x, EON %04x%04x, vLIN %04x vRIN %04x, vLOUT %04x "
                "vROUT %04x, vCOMB %04x %04x %04x %04x, vAPF %04x %04x, vIIR %04x vWALL %04x, main volume %04x "
                "%04x\n",
                reg(0x1F801DAA), reg(0x1F801DA2), reg(0x1F801D9A), reg(0x1F801D98), reg(0x1F801DFC),
                reg(0x1F801DFE), reg(0x1F801D84), reg(0x1F801D86), reg(0x1F801DC8), reg(0x1F801DCA),
                reg(0x1F801DCC), reg(0x1F801DCE), reg(0x1F801DC4), reg(0x1F801DC6), reg(0x1F801DC0),
                reg(0x1F801DC2), reg(0x1F801D80), reg(0x1F801D82));
    // Covers the 64 byte addresses 0x1F801DC0..0x1F801DFF. `written` sums their write counts, and
    // `different` counts the addresses with a nonzero count, not distinct values.
    unsigned long long written = 0, different = 0;
    for (u32 address = 0x1F801DC0; address <= 0x1F801DFF; ++address) {
        const auto found = machine.ioWriteCounts.find(address);
        if (found == machine.ioWriteCounts.end() || found->second == 0) continue;
        written += found->second;
        ++different;
    }
    // An address missing from ioWriteCounts counts as 0 writes.
    const auto count = [&machine](u32 address) -> unsigned long long {
        const auto found = machine.ioWriteCounts.find(address);
        return found == machine.ioWriteCounts.end() ? 0 : found->second;
    };
    std::printf("[hw] SPU: reverb parameter registers written %llu times (%llu different), reverb work area (1DA2) "
                "x%llu, voice reverb-on (1D98/1D9A) x%llu/%llu, SPUCNT (1DAA) x%llu, CD volume (1DB0/1DB2) "
                "x%llu/%llu, noise-mode (1D94/1D96) x%llu/%llu, pitch-mod (1D90/1D92) x%llu/%llu\n",
                written, different, count(0x1F801DA2), count(0x1F801D98), count(0x1F801D9A), count(0x1F801DAA),
                count(0x1F801DB0), count(0x1F801DB2), count(0x1F801D94), count(0x1F801D96), count(0x1F801D90),
                count(0x1F801D92));
}

// The guest registers recorded at the watched GTE pc, then the watch is cleared.
void printWatchedRegisters(r3000::Cpu& cpu, bool valueCounts) {
    // gteSnapshot is read as rows of 32 registers, so entries r, r+32, r+64 and so on belong to
    // register r. r0 is never listed, and a register with more than 12 distinct values gets no
    // line.
    if (valueCounts) {
        for (int r = 1; r < 32; ++r) {
            std::map<u32, std::size_t> values;
            for (std::size_t at = static_cast<std::size_t>(r); at < cpu.gteSnapshot.size(); at += 32)
                ++values[cpu.gteSnapshot[at]];
            if (values.size() > 12) continue;
            std::printf("[reglog] r%d:", r);
            for (const auto& [value, count] : values) std::printf(" %08x x%zu", value, count);
            std::printf("\n");
        }
    }
    // Always printed: the hit count and the 32 registers in gteWatchFirstRegs.
    std::printf("[regs] hits %u:", cpu.gteWatchHits);
    for (int r = 0; r < 32; ++r) std::printf(" r%d=%08x", r, cpu.gteWatchFirstRegs[r]);
    std::printf("\n");
    cpu.gteWatchPc = 0;
}

// Runs of equal rotation and translation, and the CSV file.
void printGteDump(const psx::ProjectedVertexList& list, std::uint64_t frame, const std::optional<std::string>& csv) {
    std::printf("[gte] %zu vertices projected in frame %llu\n", list.size(), static_cast<unsigned long long>(frame));
    // high=true takes bits 16..31 and false takes bits 0..15, each read as signed 16-bit. The word
    // 0x0001FFFF gives -1 low and 1 high.
    const auto half = [](i32 word, bool high) { return static_cast<int>(static_cast<i16>(high ? word >> 16 : word)); };
    // Groups consecutive vertices whose control words are byte-equal. `a` is the start of a run
    // and `b` is one past its end; every vertex still goes to the CSV.
    for (std::size_t a = 0; a < list.size();) {
        std::size_t b = a + 1;
        while (b < list.size() && std::memcmp(list[b].control, list[a].control, sizeof list[a].control) == 0) ++b;
        // Only runs of 6 or more vertices get a console line.
        if (b - a > 5) {
            const psx::ProjectedVertex& f = list[a];
            const auto valuesOf = [](const psx::ProjectedVertex& v) {
                return std::array<float, 6>{static_cast<float>(v.vx), static_cast<float>(v.vy),
                                            static_cast<float>(v.vz), v.screenX, v.screenY, v.sz};
            };
            // lo and hi start at the run's first vertex and widen per column over the rest of the
            // run. The columns are model x, y, z, then screen x, screen y and sz.
            std::array<float, 6> lo = valuesOf(f), hi = lo;
            for (std::size_t i = a + 1; i < b; ++i) {
                const std::array<float, 6> values = valuesOf(list[i]);
                for (int k = 0; k < 6; ++k) {
                    lo[k] = std::min(lo[k], values[k]);
                    hi[k] = std::max(hi[k], values[k]);
                }
            }
            // control[0..3] print as eight signed halves and control[4] as its low half only.
            // control[5..7] print as whole words under T, and ofx/ofy as their high halves.
            std::printf("[gte] n=%zu pc=%08x R=%d,%d,%d,%d,%d,%d,%d,%d,%d T=%d,%d,%d H=%u ofs=%d,%d V x%d..%d y%d..%d "
                        "z%d..%d screen x%.0f..%.0f y%.0f..%.0f sz%.0f..%.0f\n",
                        b - a, f.pc, half(f.control[0], false), half(f.control[0], true), half(f.control[1], false),
                        half(f.control[1], true), half(f.control[2], false), half(f.control[2], true),
                        half(f.control[3], false), half(f.control[3], true), half(f.control[4], false), f.control[5],
                        f.control[6], f.control[7], static_cast<unsigned>(f.h), half(f.ofx, true), half(f.ofy, true),
                        static_cast<int>(lo[0]), static_cast<int>(hi[0]), static_cast<int>(lo[1]),
                        static_cast<int>(hi[1]), static_cast<int>(lo[2]), static_cast<int>(hi[2]),
                        static_cast<double>(lo[3]), static_cast<double>(hi[3]), static_cast<double>(lo[4]),
                        static_cast<double>(hi[4]), static_cast<double>(lo[5]), static_cast<double>(hi[5]));
        }
        a = b;
    }
    // With no CSV path the dump ends after the console lines.
    if (!csv) return;
    std::string text;
    char line[256];
    // Writes one row per vertex in list order: pc in hex, the model coordinates, screen x/y to two
    // decimals, sz rounded, then the same control halves, T words and offsets as the console line.
    for (const psx::ProjectedVertex& v : list) {
        std::snprintf(line, sizeof line, "%08x,%d,%d,%d,%.2f,%.2f,%.0f,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", v.pc,
                      v.vx, v.vy, v.vz, static_cast<double>(v.screenX), static_cast<double>(v.screenY),
                      static_cast<double>(v.sz), half(v.control[0], false), half(v.control[0], true),
                      half(v.control[1], false), half(v.control[1], true), half(v.control[2], false),
                      half(v.control[2], true), half(v.control[3], false), half(v.control[3], true),
                      half(v.control[4], false), v.control[5], v.control[6], v.control[7], half(v.ofx, true),
                      half(v.ofy, true));
        text += line;
    }
    std::string error;
    // The whole CSV is built in memory and written once. A failure only prints the error and does
    // not affect afterLoop's exit code.
    if (!zt::replaceFileAtomically(*csv, text.data(), text.size(), error))
        std::fprintf(stderr, "GTE dump CSV not written: %s\n", error.c_str());
}

}  // namespace

int afterLoop(const AfterLoop& after) {
    psx::Platform& machine = after.machine;
    // The dump, the register watch and the guest words come only at a GteDumpFrame end. A null
    // gteDump prints a "0 vertices" line from an empty list.
    if (after.end == LoopEnd::GteDumpFrame) {
        printGteDump(after.gteDump != nullptr ? *after.gteDump : psx::ProjectedVertexList{}, *after.switches.gteDump,
                     after.switches.gteDumpCsv);
        if (after.switches.regPc) printWatchedRegisters(machine.cpu, after.switches.regLog);
        printGuestWords(machine, after.switches);
        std::fflush(stdout);
    }
    // The sound file and the hardware summary are done for every kind of end, before the exit code
    // is chosen, so a failed run still gets its recording.
    writeSoundFile(after.switches.wav, after.recording);
    if (after.switches.hwSummary) printHardwareSummary(machine);
    std::fflush(stdout);

    // A failed capture or a failed unattended write returns 2 before the picture check.
    if (after.end == LoopEnd::CaptureFailed || after.unattendedFailed) return 2;
    // A captureFrame of 0 means no picture was asked for. When one was asked for, any end but
    // Captured is a failure, and the message tells a guest stop apart from any other end.
    const bool pictureDue = after.launch.captureFrame != 0;
    if (pictureDue && after.end != LoopEnd::Captured) {
        std::fprintf(stderr, "capture of frame %llu to %s not written: %s\n",
                     static_cast<unsigned long long>(after.launch.captureFrame), after.launch.capturePath.c_str(),
                     after.end == LoopEnd::GuestStopped ? "the guest stopped first" : "the run ended first");
        return 2;
    }
    return 0;
}

// The returned observer keeps lastName in a shared_ptr, so its copies share one last-printed name.
// A long read of one source gives a single line. It holds `machine` by reference, so the machine
// must outlive it.
psx::CdRom::SectorObserver makeDiscReadLog(psx::Platform& machine) {
    auto lastName = std::make_shared<std::string>();
    return [&machine, lastName](u32 lba) {
        std::string name = machine.disc.sourceNameAt(lba);
        if (name == *lastName) return;
        *lastName = std::move(name);
        std::printf("[disc] frame %llu: reading %s (sector %u) pc=%08x ra=%08x\n",
                    static_cast<unsigned long long>(machine.frameCount), lastName->c_str(), lba, machine.cpu.pc,
                    machine.cpu.gpr[31]);
        // Flushing each line sends it out at once, even when stdout is buffered.
        std::fflush(stdout);
    };
}
