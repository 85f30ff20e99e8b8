// Online play as the main program drives it: owns the room's network session, decides the
// nickname, publishes the local player's state and hands out the others' states.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/services/online_session_service.h"
#include "online/net_session.h"

namespace psx {
class Platform;
}

// Seconds on a steady clock since its first call in the process.
double onlineNow();

class OnlineSession : public OnlineSessionService {
public:
    explicit OnlineSession(psx::Platform& machine) : machine_(machine) {}

    void setRunTimer(RunTimerService& timer) override { runTimer_ = &timer; }
    bool start(const OnlineSettings& settings, std::string& error) override;
    void installHooks() override {}
    bool isActive() const override { return netSession.isOnline() || settings_.testGhosts != 0; }
    void pump() override;
    std::vector<PlayerState> remotePlayers() const override;
    std::string statusText() const override;
    void holdOff(u64 frames) override;
    void resetLevel(u8 level) override;
    double placeNameTags() override { return 0.0; }
    NetSessionService& net() override { return netSession; }

    // A level-only state (no pose) into the network session.
    void publishLevel(u32 level);

    NetSession netSession;

private:
    psx::Platform& machine_;
    RunTimerService* runTimer_ = nullptr;
    OnlineSettings settings_;
    u64 holdUntilFrame_ = 0;
};
