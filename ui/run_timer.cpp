// The level timer's hooks, its run ends and its state in save states.
#include "ui/run_timer.h"

#include <cstdio>
#include <cstdlib>

#include "console/machine/platform.h"
#include "console/machine/release.h"
#include "console/state/state_io.h"
#include "ui/ui_texts.h"

namespace {

constexpr int kNoLevel = 255;
constexpr int kGameOverLevel = 0x3B;
constexpr int kA0 = 4;
constexpr int kA1 = 5;
constexpr int kV0 = 2;

bool runLogOn() {
    // The environment is read once, on the first call, and the answer kept for the program's life.
    static const bool on = std::getenv("ZT2_RUNLOG") != nullptr;
    return on;
}

}  // namespace

u32 elapsedMs(u64 frames, int releaseId) {
    // PAL counts 20 ms a frame, 50 frames giving 1000 ms; the NTSC-U branch multiplies before
    // dividing, so 60 frames give 1001 ms and 1 frame 16 ms.
    if (releaseId == 1) return static_cast<u32>(frames * 20u);
    return static_cast<u32>(frames * 1001u / 60u);
}

void RunClock::levelOpened(int level) {
    // Opening the level already current keeps both the clock and cameFrom.
    if (level == current) return;
    cameFrom = current;
    current = level;
    // A new level stops the clock until the player can move again.
    running = false;
}

void RunClock::start(u64 frame) {
    // Nothing happens with no level or a running clock, so repeated starts keep the first start
    // frame.
    if (current == kNoLevel || running) return;
    running = true;
    startFrame = frame;
}

u32 RunClock::elapsed(u64 frame, int releaseId) const {
    // A stopped clock, or a frame before the start frame, reads 0.
    if (!running || frame < startFrame) return 0;
    return elapsedMs(frame - startFrame, releaseId);
}

std::optional<RunEnd> RunClock::endRun(int requested, u64 frame, int releaseId) {
    if (!running || current == kNoLevel) return std::nullopt;
    const u32 ms = elapsed(frame, releaseId);
    bool finished = false;
    // A request for 0x3B ends the run unfinished; a request for the level it came from, when that
    // differs from the current one, finishes it; any other request leaves the clock running.
    if (requested == kGameOverLevel) {
        finished = false;
    } else if (requested == cameFrom && requested != current) {
        finished = true;
    } else {
        return std::nullopt;
    }
    running = false;
    return RunEnd{current, ms, finished};
}

RunTimer::RunTimer(psx::Platform& platform, const std::string& recordsPath,
                   std::function<void(const std::string&)> report)
    : platform_(&platform), report_(std::move(report)), log_(runLogOn()) {
    records.path = recordsPath;
    records.load();
    // The records file's problems go out through say before the public fields are synced.
    for (const std::string& problem : records.problems) say(problem);
    syncFields();
}

void RunTimer::say(const std::string& text) {
    if (report_) {
        report_(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

int RunTimer::releaseId() const {
    const psx::GameRelease* release = psx::currentRelease();
    // Without a current release the id is 0, so NTSC-U frame timing applies.
    return release ? release->id : 0;
}

void RunTimer::syncFields() {
    // Mirrors the clock into the public fields; every clock change here is followed by this call.
    currentLevel = clock_.current;
    running = clock_.running;
}

void RunTimer::installHooks() {
    const psx::GameRelease* release = psx::currentRelease();
    if (release == nullptr) return;
    // On the PlayStation's MIPS CPU, registers 4 and 5 are a0 and a1, the call's first two
    // arguments; register 2, v0, holds a return value.
    platform_->addHook(release->openLevel, [this](psx::Platform& m) { onOpenLevel(m.cpu.gpr[kA0], m.cpu.gpr[kA1]); });
    platform_->addHook(release->objectUpdate, [this](psx::Platform& m) { onObjectUpdate(m.cpu.gpr[kA0]); });
    platform_->addHook(release->levelRequest,
                       [this](psx::Platform& m) { onLevelRequest(static_cast<i32>(m.cpu.gpr[kV0])); });
}

void RunTimer::onOpenLevel(u32 a0, u32 a1) {
    // Only calls with a0 of 0 open a level, whose number is a1's low byte.
    if (a0 != 0) return;
    const int level = static_cast<int>(a1 & 0xFFu);
    if (level == clock_.current) return;
    clock_.levelOpened(level);
    syncFields();
    if (log_) {
        std::printf("[run] frame %llu: level %02X opened (came from %02X)\n",
                    static_cast<unsigned long long>(platform_->frameCount), static_cast<unsigned>(clock_.current),
                    static_cast<unsigned>(clock_.cameFrom) & 0xFFu);
        std::fflush(stdout);
    }
}

void RunTimer::onObjectUpdate(u32 a0) {
    if (a0 == 0 || clock_.running || clock_.current == kNoLevel) return;
    const psx::GameRelease* release = psx::currentRelease();
    // The clock starts only when the updated object is the one at the release's player pointer in
    // guest memory.
    if (release == nullptr || a0 != platform_->read32(release->playerPointer)) return;
    clock_.start(platform_->frameCount);
    syncFields();
    if (log_) {
        std::printf("[run] frame %llu: Zorbo can move in level %02X, the clock starts\n",
                    static_cast<unsigned long long>(platform_->frameCount), static_cast<unsigned>(clock_.current));
        std::fflush(stdout);
    }
}

void RunTimer::onLevelRequest(i32 level) {
    const u64 frame = platform_->frameCount;
    const int id = releaseId();
    if (log_) {
        std::printf("[run] frame %llu: the game asks for level %02X (in %02X, from %02X, clock %s %u ms)\n",
                    static_cast<unsigned long long>(frame), static_cast<unsigned>(level) & 0xFFu,
                    static_cast<unsigned>(clock_.current) & 0xFFu, static_cast<unsigned>(clock_.cameFrom) & 0xFFu,
                    clock_.running ? "running" : "stopped", clock_.elapsed(frame, id));
        std::fflush(stdout);
    }
    const std::optional<RunEnd> end = clock_.endRun(level, frame, id);
    syncFields();
    if (!end) return;
    // The old best is read before addRun, so the event reports the time the run was compared with.
    const u32 previousBest = bestMs(end->level);
    const bool newBest = records.addRun(end->level, end->ms, end->finished, todayText());
    std::string error;
    // A save failure is reported only once, and never while the records are damaged.
    if (!records.save(error) && !saveFailureReported_ && !records.damaged) {
        saveFailureReported_ = true;
        say(error);
    }
    lastLevel = end->level;
    lastMs = end->ms;
    lastValid = end->finished;
    // Events wait here until takeEvents collects them.
    events_.push_back(RunEvent{end->level, end->ms, static_cast<u8>(end->finished), static_cast<u8>(newBest),
                               previousBest});
    if (log_) {
        std::printf("[run] %s level %02X in %u ms%s\n", end->finished ? "finished" : "failed",
                    static_cast<unsigned>(end->level), end->ms, newBest ? " (new best)" : "");
        std::fflush(stdout);
    }
}

void RunTimer::takeEvents(std::vector<RunEvent>& events) {
    // Appends to the caller's vector, then empties the queue so each event is handed out once.
    events.insert(events.end(), events_.begin(), events_.end());
    events_.clear();
}

std::vector<u8> RunTimer::saveRunState() const {
    psx::StateWriter writer;
    i32 current = clock_.current;
    i32 cameFrom = clock_.cameFrom;
    // Two i32 values make an 8-byte blob; the running state and start frame are not kept.
    writer.value(current);
    writer.value(cameFrom);
    return std::move(writer.out);
}

void RunTimer::restoreRunState(const std::vector<u8>& blob) {
    i32 saved = kNoLevel;
    i32 cameFrom = kNoLevel;
    // A blob under 8 bytes leaves both levels at 255, none.
    if (blob.size() >= 8) {
        psx::StateReader reader(blob.data(), blob.size());
        reader.value(saved);
        reader.value(cameFrom);
        saved &= 0xFF;
        cameFrom &= 0xFF;
    }
    const psx::GameRelease* release = psx::currentRelease();
    const int guestLevel = release ? static_cast<int>(platform_->read32(release->currentLevel) & 0xFFu) : 0;
    // A guest level from 1 to 63 overrides the saved one; cameFrom always comes from the blob.
    clock_.current = guestLevel >= 1 && guestLevel <= 63 ? guestLevel : saved;
    clock_.cameFrom = cameFrom;
    // A loaded state never continues a run; the clock starts again on the next player update.
    clock_.running = false;
    syncFields();
    if (log_) {
        std::printf("[run] state loaded in level %02X (came from %02X)\n", static_cast<unsigned>(clock_.current),
                    static_cast<unsigned>(clock_.cameFrom));
        std::fflush(stdout);
    }
}

u32 RunTimer::bestMs(i32 level) const {
    const LevelRecord* record = records.find(level);
    return record ? record->best : 0;
}

u32 RunTimer::currentRunMs() const { return clock_.elapsed(platform_->frameCount, releaseId()); }
