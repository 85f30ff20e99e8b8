// The waiting room reads the online session's network session through the seam alone.
#include <gtest/gtest.h>

#include "app/services/registry.h"

namespace {

// Returns whatever status the test stores in fixed and counts leave calls, so the test can see
// that the waiting room's calls reached the network session.
class FixedNet : public NetSessionService {
public:
    void leave() override { ++leaves; }
    NetSessionStatus status() const override { return fixed; }

    NetSessionStatus fixed;
    int leaves = 0;
};

// Every method gives a fixed answer; pump is counted, and net() hands out the embedded FixedNet,
// which is the seam the waiting room is meant to go through.
class FixedOnline : public OnlineSessionService {
public:
    void setRunTimer(RunTimerService&) override {}
    bool start(const OnlineSettings&, std::string&) override { return true; }
    void installHooks() override {}
    bool isActive() const override { return true; }
    void pump() override { ++pumps; }
    std::vector<PlayerState> remotePlayers() const override { return {}; }
    std::string statusText() const override { return {}; }
    void holdOff(u64) override {}
    void resetLevel(u8) override {}
    double placeNameTags() override { return 0.0; }
    NetSessionService& net() override { return netSession; }

    FixedNet netSession;
    int pumps = 0;
};

// Covers an all-default status and two status values whose fields differ, so any field copied from
// the wrong place shows as a mismatch.
TEST(LobbySession, StatusAndLeaveReachTheNetworkSession) {
    const struct {
        NetSessionStatus net;
    } cases[] = {
        {NetSessionStatus{}},
        {NetSessionStatus{true, 2, true, true, true, 12.5, 3.25, true}},
        {NetSessionStatus{false, 1, true, false, false, 0.5, -1.0, false}},
    };
    for (const auto& c : cases) {
        // A fresh double for each case, so both counters start at 0 and the checks of exactly 1
        // below hold case by case.
        FixedOnline online;
        online.netSession.fixed = c.net;
        const auto lobby = makeWaitingRoomSession(online);
        // Each field of the waiting-room status must equal the field of the same name in the
        // stored network status.
        const WaitingRoomStatus s = lobby->status();
        EXPECT_EQ(s.passwordRejected, c.net.passwordRejected);
        EXPECT_EQ(s.serverStatus, c.net.serverStatus);
        EXPECT_EQ(s.directoryRunning, c.net.directoryRunning);
        EXPECT_EQ(s.directoryAlive, c.net.directoryAlive);
        EXPECT_EQ(s.publicPort, c.net.publicPort);
        EXPECT_EQ(s.now, c.net.now);
        EXPECT_EQ(s.firstUpdate, c.net.firstUpdate);
        EXPECT_EQ(s.hasPeers, c.net.hasPeers);
        // One pump on the lobby must reach the online session once, and one leave must reach its
        // network session once.
        lobby->pump();
        lobby->leave();
        EXPECT_EQ(online.pumps, 1);
        EXPECT_EQ(online.netSession.leaves, 1);
    }
}

}  // namespace
