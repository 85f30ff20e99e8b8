// The online session's life cycle, its published level-only state and the status text.
#include "online/online_session.h"

#include <chrono>
#include <cstdlib>

#include "contracts/run_timer_service.h"
#include "console/machine/platform.h"
#include "platform/user_name.h"
#include "protocol/room_key.h"

// The start point is fixed on the first call, which therefore returns 0; a steady clock never
// steps back when the wall clock is set.
double onlineNow() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

namespace {

// A missing release counts as not PAL.
bool palRelease() {
    const psx::GameRelease* r = psx::currentRelease();
    return r && r->id == 1;
}

// The PAL release's extra level numbers 45..48 are level 2 to the others.
u8 commonLevel(u8 level) { return palRelease() && level >= 45 && level <= 48 ? 2 : level; }

// Reads a decimal number from the environment; unset, empty, or text with anything after the
// digits gives the fallback, so "120" gives 120 but "120ms" gives the fallback.
u64 environmentNumber(const char* name, u64 fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return end && *end == '\0' ? value : fallback;
}

}  // namespace

// Settle and budget keep 40 and 400000 when unset or unreadable; for fault and debug only presence
// counts.
OnlineSession::OnlineSession(psx::Platform& machine) : machine_(machine) {
    settle_ = environmentNumber("ZT2_MPSETTLE", 40);
    budget_ = environmentNumber("ZT2_MPBUDGET", 400000);
    fault_ = std::getenv("ZT2_MPFAULT") != nullptr;
    debug_ = std::getenv("ZT2_MPDEBUG") != nullptr;
}

OnlineSession::~OnlineSession() {
    // The capture slot is released only when it still points at this session's list; a slot
    // pointing elsewhere is left alone.
    if (machine_.cpu.captureA == &captured) machine_.cpu.captureA = nullptr;
    pendingRemovals = {};
    puppetBeingUpdated = nullptr;
    puppets.clear();
    captured = {};
    ramBackup_ = {};
    scratchpadBackup_ = {};
    nickname = {};
    settings_ = {};
    netSession.leave();
}

// The nickname is the asked name, else "GHOST" in test-ghost mode, else the user name from the
// environment, else "ZORBO", then cut to kNameMaxBytes bytes.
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
    // The session keeps only the room key.
    wipeSecret(settings_.password);
    const bool online = netSession.goOnline(p, error);
    // The parameter copy is wiped whether goOnline succeeded or not, before the failure return.
    wipeSecret(p.password);
    if (!online) return false;
    // The room becomes the name the network session reports, not the text asked for.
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
    if (settings_.testGhosts != 0) {
        if (!published || level == 255) return {};
        // With testGhosts 2 or more the ghost vanishes in alternate 360-frame spans: frames 360 to
        // 719 give (1 % 2) == 1 and no ghost.
        if (settings_.testGhosts >= 2 && (machine_.frameCount / 360) % 2 == 1) return {};
        PlayerState ghost = lastPublished;
        ghost.slot = 1;
        ghost.name = makeNameField(nickname);
        // The offsets go through u32 so that they wrap instead of overflowing a signed value.
        ghost.pos[0] = i32(u32(ghost.pos[0]) + 0x40000u);
        ghost.pos[2] = i32(u32(ghost.pos[2]) - 0x30000u);
        return {ghost};
    }
    std::vector<PlayerState> states = netSession.peerStates();
    // Peers' levels are folded like ours, so PAL level 45 matches level 2.
    for (PlayerState& s : states) s.level = commonLevel(s.level);
    return states;
}

std::string OnlineSession::statusText() const {
    if (!netSession.isOnline() && settings_.testGhosts == 0) return "offline";
    std::string text = settings_.testGhosts != 0 ? "test ghost" : netSession.statusText();
    if (level == 255) {
        text += " (waiting for a level)";
    } else if (playerObject == 0) {
        text += " (no Zorbo here)";
    }
    return text;
}

void OnlineSession::holdOff(u64 frames) {
    const u64 until = machine_.frameCount + frames;
    // The hold only ever extends: at frame 100 with holdUntilFrame 200, holdOff(50) gives 150 and
    // 200 is kept.
    if (until > holdUntilFrame) holdUntilFrame = until;
}

void OnlineSession::resetLevel(u8 newLevel) {
    level = commonLevel(newLevel);
    playerObject = 0;
    lastPlayerUpdateFrame = 0;
    playerUpdateCount = 0;
    lastManageFrame = -1;
    // Puppets of the old level are dropped; the new level is published only while online.
    forgetPuppets();
    if (netSession.isOnline()) publishLevel(u32(level));
}

// Only the host-side records go; no guest object is removed here, and the GTE capture slot is
// detached.
void OnlineSession::forgetPuppets() {
    puppets.clear();
    pendingRemovals.clear();
    puppetBeingUpdated = nullptr;
    objectBeingUpdated = 0;
    captured.clear();
    machine_.cpu.captureA = nullptr;
}

// Without a level timer the state carries no run: 0, 255, not finished, counter 0.
void OnlineSession::fillRunFields(PlayerState& s) const {
    if (!runTimer_) return;
    s.bestTimeMs = runTimer_->bestMs(i32(s.level));
    s.lastRunMs = runTimer_->lastMs;
    s.lastRunLevel = u8(runTimer_->lastLevel);
    s.finished = runTimer_->lastValid ? 1 : 0;
    s.runCounter = runCounter;
}

// A fresh state carries no pose: only level, name and, with a timer, the run fields.
void OnlineSession::publishLevel(u32 lvl) {
    PlayerState s;
    s.level = u8(lvl);
    s.name = makeNameField(nickname);
    fillRunFields(s);
    netSession.localState = s;
}
