// The main loop's diagnostic lines: frame log, performance, page references, draw commands
// and the flip of in-between slices.
#include "app/loop_diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <utility>

#include "app/main_loop.h"

namespace {

// Elapsed wall time in milliseconds as a double.
double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The frame log's first baseline is taken at construction, so its first line covers the time from
// here.
LoopDiagnostics::LoopDiagnostics(const Sources& sources)
    : machine_(sources.machine),
      release_(sources.release),
      switches_(sources.switches),
      environment_(sources.environment),
      online_(sources.online),
      gte_{sources.switches.gteDump, sources.switches.regPc, sources.switches.session} {
    frameLog_.time = std::chrono::steady_clock::now();
    frameLog_.frame = machine_.frameCount;
}

// The sum is held by reference, so it must outlive the Timed. Copies are deleted; timed() returns
// a prvalue, which C++17 builds in place.
LoopDiagnostics::Timed::~Timed() { sum_ += msSince(start_); }

// Swap falls through to the shared return, so any stage outside the three also adds to swapMs_.
LoopDiagnostics::Timed LoopDiagnostics::timed(LoopStage stage) {
    switch (stage) {
    case LoopStage::Emulate:
        return Timed(emulateMs_);
    case LoopStage::Render:
        return Timed(renderMs_);
    case LoopStage::Swap:
        break;
    }
    return Timed(swapMs_);
}

void LoopDiagnostics::iterationStarts() {
    // No line is printed when the switch is off or no frame was emulated since the last line.
    if (!switches_.frameLog || machine_.frameCount == frameLog_.frame) return;
    const double elapsed = msSince(frameLog_.time);
    // At most one line per 60 ms of wall time, however many frames that covers.
    if (elapsed <= 60.0) return;
    Sums now;
    now.time = std::chrono::steady_clock::now();
    now.frame = machine_.frameCount;
    now.sectors = machine_.cdrom.sectorsRead;
    now.instructions = machine_.cpu.instructions;
    now.emulateMs = emulateMs_;
    now.renderMs = renderMs_;
    now.swapMs = swapMs_;
    // Without an online session the level shows FF and no puppets; the online sums stay 0 on both
    // sides, so their differences print as 0.
    int level = 0xFF, players = 0;
    if (online_) {
        level = online_->level;
        players = online_->othersInLevel;
        now.manageMs = online_->manageMs;
        now.tagsMs = online_->tagsMs;
        now.pumpMs = online_->pumpMs;
        now.pumpCalls = online_->pumpCalls;
        now.created = online_->createAttempts;
        now.removed = online_->removeAttempts;
    }
    const Sums& b = frameLog_;
    // Every figure is the difference from the previous line's sums, except the absolute frame
    // number after "at".
    std::printf(
        "[frame] %.0f ms for %llu frames (at %llu), level %02X, puppets %d, disc sectors +%llu, %.1fM guest "
        "instructions; emulate %.1f ms, render %.1f ms, swap+poll %.1f ms; online: manage %.1f ms, tags %.1f ms, "
        "tick %.1f ms (%llu calls), spawns +%llu kills +%llu\n",
        elapsed, static_cast<unsigned long long>(now.frame - b.frame), static_cast<unsigned long long>(now.frame),
        level & 0xFF, players, static_cast<unsigned long long>(now.sectors - b.sectors),
        static_cast<double>(now.instructions - b.instructions) / 1e6, now.emulateMs - b.emulateMs,
        now.renderMs - b.renderMs, now.swapMs - b.swapMs, now.manageMs - b.manageMs, now.tagsMs - b.tagsMs,
        now.pumpMs - b.pumpMs, static_cast<unsigned long long>(now.pumpCalls - b.pumpCalls),
        static_cast<unsigned long long>(now.created - b.created),
        static_cast<unsigned long long>(now.removed - b.removed));
    // This line's sums become the baseline for the next one.
    frameLog_ = now;
}

void LoopDiagnostics::afterFlipSlices(std::uint64_t flipsAtVblank, std::uint64_t instructionsAtVblank) {
    // Prints only when the display start changed after the vertical blank's count. The number
    // printed is the guest instructions run since the vertical blank.
    if (switches_.smoothLog && machine_.gpu.displayStartChanges != flipsAtVblank) {
        std::printf("[smooth] flip %llu instructions after the vertical blank\n",
                    static_cast<unsigned long long>(machine_.cpu.instructions - instructionsAtVblank));
    }
}

void LoopDiagnostics::drawListHandedOver() {
    if (!switches_.cmdLog) return;
    std::printf("[cmd] frame %llu cmds %zu display %d,%d\n", static_cast<unsigned long long>(machine_.frameCount),
                machine_.gpu.drawList.size(), static_cast<int>(machine_.gpu.displayX),
                static_cast<int>(machine_.gpu.displayY));
}

void LoopDiagnostics::sixtyFrames() {
    if (environment_.has(env::kPageRefs)) pageReferences();
    if (switches_.perf) perfLines();
}

void LoopDiagnostics::pageReferences() {
    // The first guest word at the table is the slot count. Slots are 44 bytes apart from offset
    // 16, with the reference count in the top byte; for example, slot 2 is read at table + 104. At
    // most 64 slots are printed.
    const std::uint32_t table = release_.pageTable;
    const std::uint32_t count = machine_.read32(table);
    std::printf("[pages] frame %llu level %02x: %u slots, refs:", static_cast<unsigned long long>(machine_.frameCount),
                guestLevel(machine_, release_), count);
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, 64); ++i) {
        const std::uint32_t refs = machine_.read32(table + 16 + i * 44) >> 24;
        sum += refs;
        std::printf(" %u", refs);
    }
    std::printf(" (sum %u)\n", sum);
}

void LoopDiagnostics::perfLines() {
    const auto now = std::chrono::steady_clock::now();
    // The first call only sets the baseline and prints nothing.
    if (!perf_.started) {
        perf_ = {true, machine_.frameCount, picturesPresented_, emulateMs_, renderMs_, swapMs_, now};
        return;
    }
    // Prints once at least 600 frames have passed. Example: 600 frames in 10000 ms prints a wall
    // time of 16.67 ms per frame and 60 frames/s.
    if (machine_.frameCount < perf_.frame + 600) return;
    const double frames = static_cast<double>(machine_.frameCount - perf_.frame);
    const double wallMs = std::chrono::duration<double, std::milli>(now - perf_.time).count();
    std::printf("[perf] per frame: emulate %.2f ms, render %.2f ms, swap %.2f ms; wall %.2f ms (%.0f frames/s)\n",
                (emulateMs_ - perf_.emulateMs) / frames, (renderMs_ - perf_.renderMs) / frames,
                (swapMs_ - perf_.swapMs) / frames, wallMs / frames, frames * 1000.0 / wallMs);
    std::printf("[perf] presented %.1f pictures per second\n",
                static_cast<double>(picturesPresented_ - perf_.pictures) * 1000.0 / wallMs);
    if (machine_.pcHistogram) pcHistogramLines();
    std::fflush(stdout);
    // The baseline restarts after each report, so every report covers only its own window.
    perf_ = {true, machine_.frameCount, picturesPresented_, emulateMs_, renderMs_, swapMs_, now};
}

// Also sums the counts by 256-byte block; for example, pc 0x80012345 goes to block 0x80012300.
void LoopDiagnostics::pcHistogramLines() {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> byPc(machine_.pcHistogram->begin(),
                                                              machine_.pcHistogram->end());
    std::unordered_map<std::uint32_t, std::uint64_t> blocks;
    std::uint64_t total = 0;
    for (const auto& [pc, n] : byPc) {
        total += n;
        blocks[pc & ~0xFFu] += n;
    }
    // Sorts its own copy by count, highest first, and prints shares of the combined total. With a
    // total of 0 it prints nothing.
    const auto top = [total](std::vector<std::pair<std::uint32_t, std::uint64_t>> rows, std::size_t count,
                             const char* tag) {
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        for (std::size_t i = 0; i < std::min(count, rows.size()) && total > 0; ++i) {
            std::printf("[%s] %08x %5.1f%%\n", tag, rows[i].first, 100.0 * rows[i].second / total);
        }
    };
    top(byPc, 24, "pc");
    top({blocks.begin(), blocks.end()}, 12, "pc-block");
    // Cleared so that the next report counts only the pcs of its own window.
    machine_.pcHistogram->clear();
}
