// Recording doubles of three services: the start-up wiring of the port features and the online
// start can be written against the services alone, and the calls arrive in start-up's order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "contracts/online_session_service.h"
#include "contracts/prop_set_service.h"
#include "contracts/run_timer_service.h"

namespace {

using Log = std::vector<std::string>;

// Records only leave; status returns a default-built value, because these tests check call order,
// not status.
class RecordingNetSession : public NetSessionService {
public:
    explicit RecordingNetSession(Log& log) : log(log) {}
    void leave() override { log.push_back("net.leave"); }
    NetSessionStatus status() const override { return {}; }

private:
    Log& log;
};

// startSucceeds decides both the result of start and isActive, which lets one double play either a
// reachable server or an unreachable one.
class RecordingOnlineSession : public OnlineSessionService {
public:
    // Members are built in declaration order, so log is bound before it is handed to netSession;
    // the net session's constructor logs nothing, so "online.construct" is this object's first
    // entry.
    RecordingOnlineSession(Log& log, bool startSucceeds) : log(log), startSucceeds(startSucceeds), netSession(log) {
        log.push_back("online.construct");
    }
    void setRunTimer(RunTimerService&) override { log.push_back("online.setRunTimer"); }
    bool start(const OnlineSettings& settings, std::string& error) override {
        log.push_back("online.start " + settings.room);
        // error is set only on failure; on success it stays as the caller passed it.
        if (!startSucceeds) error = "could not reach the server";
        return startSucceeds;
    }
    void installHooks() override { log.push_back("online.installHooks"); }
    bool isActive() const override { return startSucceeds; }
    void pump() override { log.push_back("online.pump"); }
    std::vector<PlayerState> remotePlayers() const override { return {}; }
    std::string statusText() const override { return {}; }
    void holdOff(u64) override {}
    void resetLevel(u8) override {}
    double placeNameTags() override { return 0.0; }
    NetSessionService& net() override { return netSession; }

private:
    Log& log;
    bool startSucceeds;
    RecordingNetSession netSession;
};

// Logs its construction with the records path and its hook install; saveRunState returns 8 zero
// bytes and the other queries return 0.
class RecordingRunTimer : public RunTimerService {
public:
    RecordingRunTimer(Log& log, const std::string& recordsPath) : log(log) {
        log.push_back("runTimer.construct " + recordsPath);
    }
    void installHooks() override { log.push_back("runTimer.installHooks"); }
    void onLevelRequest(i32) override {}
    void takeEvents(std::vector<RunEvent>&) override {}
    std::vector<u8> saveRunState() const override { return std::vector<u8>(8, 0); }
    void restoreRunState(const std::vector<u8>&) override {}
    u32 bestMs(i32) const override { return 0; }
    u32 currentRunMs() const override { return 0; }

private:
    Log& log;
};

// Logs construction, hook install and each loaded path; loadFile returns 0 in every case.
class RecordingPropSet : public PropSetService {
public:
    explicit RecordingPropSet(Log& log) : log(log) { log.push_back("props.construct"); }
    void clearLevelBoxes() override {}
    void installHooks() override { log.push_back("props.installHooks"); }
    i32 loadFile(const std::string& path) override {
        log.push_back("props.loadFile " + path);
        return 0;
    }
    void modelSlot(psx::Gpu&, i32, const std::vector<u16>&) override {}
    void draw() override {}

private:
    Log& log;
};

// The port features as start-up builds them, after the renderer and before the start menu.
struct PortFeatures {
    // Built in this declaration order (online, runTimer, props) whatever order the initializer
    // list gives, which fixes the first three log entries.
    RecordingOnlineSession online;
    RecordingRunTimer runTimer;
    RecordingPropSet props;

    // With native rendering requested, the timer and prop hooks are not installed; the props file
    // is loaded and the timer handed to the online session either way, the hand-over coming last.
    PortFeatures(Log& log, bool nativeRequested, bool onlineStarts)
        : online(log, onlineStarts), runTimer(log, "game/records.txt"), props(log) {
        if (!nativeRequested) runTimer.installHooks();
        if (!nativeRequested) props.installHooks();
        props.loadFile("game/props.txt");
        online.setRunTimer(runTimer);
    }
};

// Online play asked for on the command line: hooks only after a successful start.
void startOnlineFromCommandLine(OnlineSessionService& online, const OnlineSettings& settings) {
    // The error text is thrown away here; only the result of start decides whether hooks follow.
    std::string error;
    if (online.start(settings, error)) online.installHooks();
}

// The two expected logs differ only by the two installHooks entries that a native request leaves
// out.
TEST(ServiceWiring, PortFeaturesInStartUpOrder) {
    struct Case {
        bool nativeRequested;
        Log expected;
    };
    const Case cases[] = {
        {false,
         {"online.construct", "runTimer.construct game/records.txt", "props.construct", "runTimer.installHooks",
          "props.installHooks", "props.loadFile game/props.txt", "online.setRunTimer"}},
        {true,
         {"online.construct", "runTimer.construct game/records.txt", "props.construct",
          "props.loadFile game/props.txt", "online.setRunTimer"}},
    };
    for (const Case& c : cases) {
        Log log;
        // The online double is told that start succeeds, but construction never calls start, so
        // that flag cannot change the order checked here.
        PortFeatures features(log, c.nativeRequested, true);
        EXPECT_EQ(log, c.expected) << "native requested " << c.nativeRequested;
    }
}

TEST(ServiceWiring, CommandLineOnlineStartInstallsHooksOnlyOnSuccess) {
    OnlineSettings settings;
    settings.enabled = true;
    settings.room = "ROOM1";
    for (const bool succeeds : {true, false}) {
        Log log;
        PortFeatures features(log, false, succeeds);
        // The construction entries are cleared so that only the calls made by the command-line
        // start are compared.
        log.clear();
        startOnlineFromCommandLine(features.online, settings);
        Log expected = {"online.start ROOM1"};
        if (succeeds) expected.push_back("online.installHooks");
        EXPECT_EQ(log, expected) << "start succeeds " << succeeds;
    }
}

TEST(ServiceWiring, BackToTheStartMenuLeavesTheRoomThroughTheNetSession) {
    Log log;
    PortFeatures features(log, false, true);
    log.clear();
    // Leaving goes through net(), so "net.leave" is the only entry; the online double logs nothing
    // for it.
    features.online.net().leave();
    EXPECT_EQ(log, Log{"net.leave"});
}

}  // namespace
