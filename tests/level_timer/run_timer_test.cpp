// The level timer on a machine: its hooks with the registers they read, run ends, the ms rule,
// save-state bytes and the records file it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "console/machine/platform.h"
#include "console/machine/release.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"
#include "ui/run_timer.h"

namespace {

// The address written into the release's player pointer; an object update for exactly this address
// starts the clock.
constexpr u32 kPlayer = 0x80100000;

// Sets the current release for its lifetime and puts the previous one back when destroyed.
class ReleaseScope {
public:
    explicit ReleaseScope(const psx::GameRelease& r) : previous_(psx::currentRelease()) { psx::setCurrentRelease(&r); }
    ~ReleaseScope() { psx::setCurrentRelease(previous_); }

private:
    const psx::GameRelease* previous_;
};

// Members are built in declaration order, so the release scope is active and the folder exists
// before the timer is built from folder.str.
struct Rig {
    explicit Rig(const psx::GameRelease& r) : release(r), scope(r), timer(machine, folder.str("records.txt"), quiet()) {
        timer.installHooks();
        // The guest's player pointer points at kPlayer, so the update hook can tell the player
        // from other objects.
        machine.write32(r.playerPointer, kPlayer);
    }
    static std::function<void(const std::string&)> quiet() {
        return [](const std::string&) {};
    }
    // Sets the given registers, then calls the hook installed at that address directly, without
    // running guest code; a missing hook fails the test.
    void callHook(u32 address, std::initializer_list<std::pair<int, u32>> registers) {
        for (const auto& [reg, value] : registers) machine.cpu.gpr[reg] = value;
        auto it = machine.hooks.find(address);
        ASSERT_NE(it, machine.hooks.end());
        it->second(machine);
    }
    // The open-level hook reads a flag from register 4 (a0) and the level from register 5 (a1).
    void openLevel(u32 level, u32 a0 = 0) { callHook(release.openLevel, {{4, a0}, {5, level}}); }
    // The update hook reads the object address from register 4; the request hook reads the level
    // from register 2.
    void update(u32 object) { callHook(release.objectUpdate, {{4, object}}); }
    void request(u32 level) { callHook(release.levelRequest, {{2, level}}); }

    const psx::GameRelease& release;
    ReleaseScope scope;
    testsupport::TempFolder folder;
    psx::Platform machine;
    RunTimer timer;
};

TEST(RunTimer, StartsEmpty) {
    Rig rig(psx::kReleaseNtscU);
    // 255 stands for no level in the current level, the came-from level and the last level.
    EXPECT_EQ(rig.timer.currentLevel, 255);
    EXPECT_FALSE(rig.timer.running);
    EXPECT_EQ(rig.timer.lastLevel, 255);
    EXPECT_EQ(rig.timer.currentRunMs(), 0u);
    // The state is eight bytes: the current level as four bytes, low byte first, then the
    // came-from level the same way.
    EXPECT_EQ(rig.timer.saveRunState(), (std::vector<u8>{255, 0, 0, 0, 255, 0, 0, 0}));
}

TEST(RunTimer, HooksReadTheirRegisters) {
    Rig rig(psx::kReleaseNtscU);
    // A nonzero a0 makes the hook ignore the call.
    rig.openLevel(0x102, 1);  // a0 not 0: not a level open
    EXPECT_EQ(rig.timer.currentLevel, 255);
    // Only the low byte of a1 counts, so 0x102 opens level 0x02.
    rig.openLevel(0x102);  // low byte of a1
    EXPECT_EQ(rig.timer.currentLevel, 0x02);
    // Neither a null object nor an address near the player starts the clock.
    rig.update(0);
    rig.update(kPlayer + 4);  // another object
    EXPECT_FALSE(rig.timer.running);
    rig.machine.frameCount = 100;
    rig.update(kPlayer);
    EXPECT_TRUE(rig.timer.running);
    EXPECT_EQ(rig.timer.clock().startFrame, 100u);
    rig.machine.frameCount = 200;
    rig.update(kPlayer);  // a running clock keeps its start
    EXPECT_EQ(rig.timer.clock().startFrame, 100u);
    // Opening the level that is already open neither stops nor restarts the clock.
    rig.openLevel(0x02);  // same level: nothing changes
    EXPECT_TRUE(rig.timer.running);
    // Opening a different level stops the clock and records the old level as the came-from level.
    rig.openLevel(0x1E);
    EXPECT_FALSE(rig.timer.running);
    EXPECT_EQ(rig.timer.clock().cameFrom, 0x02);
    EXPECT_EQ(rig.timer.saveRunState(), (std::vector<u8>{0x1E, 0, 0, 0, 0x02, 0, 0, 0}));
}

TEST(RunTimer, RequestsEndRuns) {
    struct Case {
        const char* what;
        u32 request;
        bool ends;
        bool finished;
    };
    // Only a request for the came-from level (finished) or for 0x3B (failed) ends the run; other
    // requests, including one for the current level, leave it running.
    const Case cases[] = {
        {"came-from level finishes", 0x02, true, true},
        {"0x3B fails", 0x3B, true, false},
        {"another level keeps running", 0x0E, false, false},
        {"the current level keeps running", 0x1E, false, false},
    };
    for (const Case& c : cases) {
        Rig rig(psx::kReleasePal);
        rig.openLevel(0x02);
        rig.openLevel(0x1E);
        // On PAL, frames 10 to 160 are 150 frames at 20 ms each, which gives 3000 ms.
        rig.machine.frameCount = 10;
        rig.update(kPlayer);
        rig.machine.frameCount = 160;
        EXPECT_EQ(rig.timer.currentRunMs(), 3000u) << c.what;
        rig.request(c.request);
        std::vector<RunEvent> events;
        rig.timer.takeEvents(events);
        EXPECT_EQ(rig.timer.running, !c.ends) << c.what;
        ASSERT_EQ(events.size(), c.ends ? 1u : 0u) << c.what;
        // takeEvents moves the events out, so none remain pending.
        EXPECT_TRUE(rig.timer.pendingEvents().empty());
        if (!c.ends) continue;
        EXPECT_EQ(events[0].level, 0x1E);
        EXPECT_EQ(events[0].ms, 3000u);
        EXPECT_EQ(events[0].finished, c.finished);
        // A first finished run is always a new best, with no earlier best (0).
        EXPECT_EQ(events[0].newBest, c.finished);
        EXPECT_EQ(events[0].previousBestMs, 0u);
        EXPECT_EQ(rig.timer.currentLevel, 0x1E);
        EXPECT_EQ(rig.timer.currentRunMs(), 0u);
        EXPECT_EQ(rig.timer.lastLevel, 0x1E);
        EXPECT_EQ(rig.timer.lastValid, c.finished);
        EXPECT_EQ(rig.timer.bestMs(0x1E), c.finished ? 3000u : 0u);
        const std::string saved = testsupport::slurp(rig.folder.str("records.txt"));
        // A finished run is saved as best 3000, one finished run, one attempt, last 3000 and a
        // date starting with "2"; a failed run only counts the attempt and leaves the date empty.
        EXPECT_NE(saved.find(c.finished ? "R\t1E\t3000\t1\t1\t3000\t2" : "R\t1E\t0\t0\t1\t0\t\r\n"), std::string::npos)
            << saved;
    }
}

TEST(RunTimer, NoRunNoEnd) {
    Rig rig(psx::kReleaseNtscU);
    // With no open level, and then with the clock stopped, a 0x3B request ends nothing, so no
    // event is made and no file is written.
    rig.timer.onLevelRequest(0x3B);  // no level
    rig.openLevel(0x02);
    rig.timer.onLevelRequest(0x3B);  // clock stopped
    std::vector<RunEvent> events;
    rig.timer.takeEvents(events);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(std::filesystem::exists(rig.folder.str("records.txt")));
}

TEST(RunTimer, MsRule) {
    struct Case {
        const psx::GameRelease* release;
        u64 frames;
        u32 ms;
    };
    // PAL is 20 ms per frame; NTSC is frames * 1001 / 60, cut down: 3 frames give 3003 / 60 = 50.
    // The product is taken in 64 bits, so 2^40 frames do not overflow before the cut to u32.
    const Case cases[] = {{&psx::kReleasePal, 150, 3000},  {&psx::kReleaseNtscU, 60, 1001},
                          {&psx::kReleaseNtscU, 3, 50},    {&psx::kReleaseNtscU, 0, 0},
                          {&psx::kReleasePal, 1, 20},      {&psx::kReleaseNtscU, 1ull << 40, u32((1001ull << 40) / 60)}};
    for (const Case& c : cases) {
        EXPECT_EQ(elapsedMs(c.frames, c.release->id), c.ms) << c.frames;
        Rig rig(*c.release);
        rig.openLevel(0x1E);
        rig.machine.frameCount = 5;
        rig.update(kPlayer);
        rig.machine.frameCount = 5 + c.frames;
        EXPECT_EQ(rig.timer.currentRunMs(), c.ms) << c.frames;
        // A frame count below the start frame gives 0 rather than a wrapped value.
        rig.machine.frameCount = 4;  // below the start frame
        EXPECT_EQ(rig.timer.currentRunMs(), 0u);
    }
}

TEST(RunTimer, BestTimesAcrossRuns) {
    Rig rig(psx::kReleasePal);
    const struct {
        u64 frames;
        bool newBest;
        u32 previous;
    } runs[] = {{100, true, 0}, {100, false, 2000}, {50, true, 2000}};
    for (const auto& run : runs) {
        rig.openLevel(0x02);
        rig.openLevel(0x1E);
        rig.machine.frameCount = 1000;
        rig.update(kPlayer);
        rig.machine.frameCount = 1000 + run.frames;
        rig.request(0x02);
        std::vector<RunEvent> events;
        rig.timer.takeEvents(events);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].newBest, run.newBest);
        EXPECT_EQ(events[0].previousBestMs, run.previous);
    }
    EXPECT_EQ(rig.timer.bestMs(0x1E), 1000u);
    // A fresh timer reads the file.
    RunTimer again(rig.machine, rig.folder.str("records.txt"), Rig::quiet());
    EXPECT_EQ(again.bestMs(0x1E), 1000u);
    EXPECT_EQ(again.records.find(0x1E)->attempts, 3u);
}

TEST(RunTimer, RestoreRunState) {
    struct Case {
        std::vector<u8> blob;
        u32 guestLevel;
        int current;
        int cameFrom;
    };
    // Only the low byte of the guest's level word counts. 0x0E and 0x3F from the guest win over
    // the blob; 0xFF, 0x40 and 0x00 do not. A blob shorter than eight bytes gives neither level, a
    // ninth byte is ignored, and only the low byte of each four is used.
    const Case cases[] = {
        {{0x1E, 0, 0, 0, 0x02, 0, 0, 0}, 0xFF, 0x1E, 0x02},
        {{0x1E, 0, 0, 0, 0x02, 0, 0, 0}, 0x0E, 0x0E, 0x02},
        {{0x1E, 0, 0, 0, 0x02, 0, 0, 0}, 0x40, 0x1E, 0x02},
        {{0x1E, 0, 0, 0, 0x02, 0, 0, 0, 9}, 0, 0x1E, 0x02},
        {{0x1E, 0, 0, 0, 0x02, 0, 0}, 0xFF, 255, 255},
        {{}, 0x00, 255, 255},
        {{0x1E, 0, 0}, 0x3F, 0x3F, 255},
        {{0x12, 0x34, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0x12, 0xFF},
    };
    for (const Case& c : cases) {
        Rig rig(psx::kReleaseNtscU);
        rig.openLevel(0x05);
        rig.update(kPlayer);
        rig.machine.write32(rig.release.currentLevel, 0xAB00 | c.guestLevel);
        rig.timer.restoreRunState(c.blob);
        EXPECT_EQ(rig.timer.currentLevel, c.current) << c.blob.size() << " " << c.guestLevel;
        EXPECT_EQ(rig.timer.clock().cameFrom, c.cameFrom);
        // Whatever the blob holds, restoring leaves the clock stopped.
        EXPECT_FALSE(rig.timer.running);
    }
}

TEST(RunTimer, DamagedRecordsAreReportedAndKept) {
    testsupport::TempFolder folder;
    const std::string path = folder.str("records.txt");
    // The stream is closed by its own block before the RunTimer below reads the file.
    const std::string bytes = "R\t1E\t100\t1\t1\t100\t2024-01-01\r\nR\t02\tabc\r\n";
    { std::ofstream(path, std::ios::binary) << bytes; }
    ReleaseScope scope(psx::kReleasePal);
    psx::Platform machine;
    std::vector<std::string> said;
    RunTimer timer(machine, path, [&](const std::string& text) { said.push_back(text); });
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said[0].find(path + " line 2"), std::string::npos) << said[0];
    timer.installHooks();
    machine.write32(psx::kReleasePal.playerPointer, kPlayer);
    // This calls the hooks through the machine's table directly, with a0 = 0 and the level in a1,
    // as the Rig does.
    machine.cpu.gpr[4] = 0;
    machine.cpu.gpr[5] = 0x1E;
    machine.hooks[psx::kReleasePal.openLevel](machine);
    machine.cpu.gpr[4] = kPlayer;
    machine.hooks[psx::kReleasePal.objectUpdate](machine);
    machine.frameCount = 3;
    timer.onLevelRequest(0x3B);
    std::vector<RunEvent> events;
    timer.takeEvents(events);
    EXPECT_EQ(events.size(), 1u);
    // The run adds to the one attempt read from the file, in memory only: the damaged file keeps
    // its bytes.
    EXPECT_EQ(timer.records.find(0x1E)->attempts, 2u);
    EXPECT_EQ(testsupport::slurp(path), bytes);
    const std::size_t count = said.size();
    timer.onLevelRequest(0x3B);
    // The second request finds the clock stopped and the damage is not reported again.
    EXPECT_EQ(said.size(), count);  // said once, at load
}

TEST(RunTimer, FailedSaveIsReportedOnce) {
    testsupport::TempFolder folder;
    ReleaseScope scope(psx::kReleasePal);
    psx::Platform machine;
    std::vector<std::string> said;
    // The "missing" folder does not exist, so building the timer reports nothing, but every save
    // will fail.
    RunTimer timer(machine, folder.str("missing/records.txt"), [&](const std::string& text) { said.push_back(text); });
    EXPECT_TRUE(said.empty());
    for (int run = 0; run < 2; ++run) {
        // The levels 0x1E and 0x1F differ, so each pass opens a new level before its run starts
        // and ends.
        timer.onOpenLevel(0, 0x1E + run);
        machine.write32(psx::kReleasePal.playerPointer, kPlayer);
        timer.onObjectUpdate(kPlayer);
        timer.onLevelRequest(0x3B);
    }
    // Two failed saves give a single "not saved" message, while both runs still produce their
    // events.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("not saved"), std::string::npos) << said[0];
    std::vector<RunEvent> events;
    timer.takeEvents(events);
    EXPECT_EQ(events.size(), 2u);
}

}  // namespace
