// After-loop steps and the disc-read log.
#include "app/after_loop.h"

#include <cstdio>
#include <memory>

#include "app/audio_output.h"

namespace {

void printGuestWords(psx::Platform& machine, const EnvironmentSwitches& switches) {
    if (switches.peek) {
        for (std::int64_t i = 0; i < switches.peek->count; ++i) {
            const u32 address = switches.peek->address + static_cast<u32>(i) * 4;
            std::printf("[find] %08x: %08x\n", address, machine.read32(address));
        }
    }
    if (switches.findWord) {
        for (u32 address = 0x80000000; address <= 0x801FFFFC; address += 4) {
            if (machine.read32(address) != *switches.findWord) continue;
            std::printf("[find] %08x = %d: next words %d %d %d\n", address, static_cast<int>(*switches.findWord),
                        static_cast<int>(machine.read32(address + 4)), static_cast<int>(machine.read32(address + 8)),
                        static_cast<int>(machine.read32(address + 12)));
        }
    }
}

void printHardwareSummary(psx::Platform& machine) {
    const auto& cd = machine.cdrom;
    std::printf("[hw] frames %llu, CD sectors %llu, Setmode bits ever set %02x (bit6 = XA-ADPCM, bit0 = CD-DA), "
                "Setfilter x%llu, Pause x%llu, Play(CD-DA) x%llu\n",
                static_cast<unsigned long long>(machine.frameCount), static_cast<unsigned long long>(cd.sectorsRead),
                cd.modeBitsSeen, static_cast<unsigned long long>(cd.commandCounts[0x0D]),
                static_cast<unsigned long long>(cd.commandCounts[0x09]),
                static_cast<unsigned long long>(cd.commandCounts[0x03]));
    const auto reg = [&machine](u32 address) { return machine.ioRead(address, 2) & 0xFFFF; };
    std::printf("[hw] SPU registers now: SPUCNT %04x, mBASE %04x, EON %04x%04x, vLIN %04x vRIN %04x, vLOUT %04x "
                "vROUT %04x, vCOMB %04x %04x %04x %04x, vAPF %04x %04x, vIIR %04x vWALL %04x, main volume %04x "
                "%04x\n",
                reg(0x1F801DAA), reg(0x1F801DA2), reg(0x1F801D9A), reg(0x1F801D98), reg(0x1F801DFC),
                reg(0x1F801DFE), reg(0x1F801D84), reg(0x1F801D86), reg(0x1F801DC8), reg(0x1F801DCA),
                reg(0x1F801DCC), reg(0x1F801DCE), reg(0x1F801DC4), reg(0x1F801DC6), reg(0x1F801DC0),
                reg(0x1F801DC2), reg(0x1F801D80), reg(0x1F801D82));
    unsigned long long written = 0, different = 0;
    for (u32 address = 0x1F801DC0; address <= 0x1F801DFF; ++address) {
        const auto found = machine.ioWriteCounts.find(address);
        if (found == machine.ioWriteCounts.end() || found->second == 0) continue;
        written += found->second;
        ++different;
    }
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

}  // namespace

int afterLoop(const AfterLoop& after) {
    psx::Platform& machine = after.machine;
    if (after.end == LoopEnd::GteDumpFrame) {
        std::printf("[gte] %zu vertices projected in frame %llu\n", std::size_t{0},
                    static_cast<unsigned long long>(*after.switches.gteDump));
        printGuestWords(machine, after.switches);
        std::fflush(stdout);
    }
    writeSoundFile(after.switches.wav, after.recording);
    if (after.switches.hwSummary) printHardwareSummary(machine);
    std::fflush(stdout);

    if (after.end == LoopEnd::CaptureFailed || after.unattendedFailed) return 2;
    const bool pictureDue = after.launch.captureFrame != 0;
    if (pictureDue && after.end != LoopEnd::Captured) {
        std::fprintf(stderr, "capture of frame %llu to %s not written: %s\n",
                     static_cast<unsigned long long>(after.launch.captureFrame), after.launch.capturePath.c_str(),
                     after.end == LoopEnd::GuestStopped ? "the guest stopped first" : "the run ended first");
        return 2;
    }
    return 0;
}

psx::CdRom::SectorObserver makeDiscReadLog(psx::Platform& machine) {
    auto lastName = std::make_shared<std::string>();
    return [&machine, lastName](u32 lba) {
        std::string name = machine.disc.sourceNameAt(lba);
        if (name == *lastName) return;
        *lastName = std::move(name);
        std::printf("[disc] frame %llu: reading %s (sector %u) pc=%08x ra=%08x\n",
                    static_cast<unsigned long long>(machine.frameCount), lastName->c_str(), lba, machine.cpu.pc,
                    machine.cpu.gpr[31]);
        std::fflush(stdout);
    };
}
