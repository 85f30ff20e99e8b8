// Running a guest program in-process, interpreted or with its translation, for comparison.
#pragma once
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "console/machine/platform.h"
#include "protocol/sha256.h"

namespace nativetest {

inline const psx::NativeTable* tableOf(const std::string& name) {
    for (const psx::TranslatedProgram* p = psx::translatedPrograms(); p->name; ++p) {
        if (name == p->name) return &p->table();
    }
    return nullptr;
}

inline std::string guestPath(const std::string& name) { return std::string(ZT_GUEST_DIR) + "/" + name + ".exe"; }

struct Outcome {
    bool installed = false;
    std::string tty;
    std::string stop;
    u64 instructions = 0;
    Sha256::Digest ram{}, scratchpad{}, vram{};
    // GTE captures: projected vertices (address of the GTE command, screen position) and
    // the precise positions by packed screen word.
    std::vector<std::tuple<u32, float, float>> projected;
    std::vector<std::tuple<u32, float, float>> precise;
};

// Runs `name` in slices of `slice` until it stops or `budget` is spent.
inline Outcome runGuest(const std::string& name, bool native, u64 budget = 300000000, u64 slice = 1000000) {
    Outcome o;
    psx::Platform machine;
    psx::ProjectedVertexList points;
    psx::PreciseVertexMap precise;
    machine.cpu.captureA = &points;
    machine.cpu.preciseVertices = &precise;
    machine.ttyOutput = [&o](const std::string& text) { o.tty += text; };
    if (!machine.loadExecutableFile(guestPath(name))) {
        o.stop = "cannot load";
        return o;
    }
    if (native) {
        const psx::NativeTable* table = tableOf(name);
        o.installed = table != nullptr && machine.installNativeCode(*table);
    }
    const u64 end = machine.cpu.instructions + budget;
    while (o.stop.empty() && machine.cpu.instructions < end) o.stop = machine.run(slice);
    o.instructions = machine.cpu.instructions;
    o.ram = Sha256::hash(machine.ram.data(), machine.ram.size());
    o.scratchpad = Sha256::hash(machine.cpu.scratchpad, sizeof machine.cpu.scratchpad);
    o.vram = Sha256::hash(machine.gpu.vram.data(), machine.gpu.vram.size() * 2);
    for (const psx::ProjectedVertex& v : points) o.projected.emplace_back(v.pc, v.screenX, v.screenY);
    for (const auto& [key, v] : precise) o.precise.emplace_back(key, v.x, v.y);
    std::sort(o.precise.begin(), o.precise.end());
    return o;
}

// The stop text without the mode's suffix, with a BREAK's code as a number:
// "break 00001c00 at 80010968" and "break 1c00 at 80010968" both give "break 1c00 at 80010968".
inline std::string stopCore(const std::string& stop) {
    std::string core = stop.substr(0, stop.find(" ("));
    unsigned code = 0, pc = 0;
    if (std::sscanf(core.c_str(), "break %x at %x", &code, &pc) == 2) {
        char text[48];
        std::snprintf(text, sizeof text, "break %x at %08x", code, pc);
        return text;
    }
    return core;
}

}  // namespace nativetest
