// The online session's life cycle, its published level-only state and the status text.
#include "online/online_session.h"

#include <chrono>
#include <cstdlib>

#include "app/services/run_timer_service.h"
#include "console/machine/platform.h"
#include "platform/user_name.h"

double onlineNow() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

namespace {

bool palRelease() {
    const psx::GameRelease* r = psx::currentRelease();
    return r && r->id == 1;
}

// The PAL release's extra level numbers 45..48 are level 2 to the others.
u8 commonLevel(u8 level) { return palRelease() && level >= 45 && level <= 48 ? 2 : level; }

}  // namespace

bool OnlineSession::start(const OnlineSettings& settings, std::string& error) {
    settings_ = settings;
    nickname = settings_.name;
    if (settings_.testGhosts != 0 && nickname.empty()) nickname = "GHOST";
    if (nickname.empty()) {
        nickname = zt::environmentUserName();
        if (nickname.empty()) nickname = "ZORBO";
    }
    if (nickname.size() > kNameMaxBytes) nickname.resize(kNameMaxBytes);
    room = settings_.room;
    if (settings_.testGhosts != 0) return true;
    if (!settings_.enabled) {
        error = "online play is not switched on";
        return false;
    }
    SessionParams p;
    p.room = settings_.room;
    p.nickname = nickname;
    p.rendezvous = settings_.rendezvous;
    p.directory = settings_.directory;
    p.seeds = settings_.seeds;
    p.join = settings_.joinThroughDirectory;
    p.password = settings_.password;
    if (!netSession.goOnline(p, error)) return false;
    room = netSession.roomName();
    publishLevel(255);
    return true;
}

void OnlineSession::pump() {
    if (!netSession.isOnline()) return;
    const double t0 = onlineNow();
    netSession.update(t0);
    const double t1 = onlineNow();
    ++pumpCalls;
    pumpMs += (t1 - t0) * 1000.0;
}

std::vector<PlayerState> OnlineSession::remotePlayers() const {
    if (settings_.testGhosts != 0) return {};  // the ghost needs a published pose
    std::vector<PlayerState> states = netSession.peerStates();
    for (PlayerState& s : states) s.level = commonLevel(s.level);
    return states;
}

std::string OnlineSession::statusText() const {
    if (!netSession.isOnline() && settings_.testGhosts == 0) return "offline";
    return settings_.testGhosts != 0 ? "test ghost" : netSession.statusText();
}

void OnlineSession::holdOff(u64 frames) {
    const u64 until = machine_.frameCount + frames;
    if (until > holdUntilFrame_) holdUntilFrame_ = until;
}

void OnlineSession::resetLevel(u8 newLevel) {
    level = commonLevel(newLevel);
    if (netSession.isOnline()) publishLevel(u32(level));
}

void OnlineSession::publishLevel(u32 lvl) {
    PlayerState s;
    s.level = u8(lvl);
    s.name = makeNameField(nickname);
    if (runTimer_) {
        s.bestTimeMs = runTimer_->bestMs(i32(u8(lvl)));
        if (runTimer_->lastValid) {
            s.lastRunMs = runTimer_->lastMs;
            s.lastRunLevel = u8(runTimer_->lastLevel);
        }
        s.runCounter = runCounter;
    }
    netSession.localState = s;
}
