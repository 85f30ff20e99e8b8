// Online play as the main function and the main loop drive it.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "console/types.h"
#include "contracts/online_settings.h"
#include "protocol/datagram.h"

class RunTimerService;

// What the waiting room reads of the network session.
struct NetSessionStatus {
    bool passwordRejected = false;
    int serverStatus = 0;  // 0 no server, 1 connecting, 2 connected
    bool directoryRunning = false;
    bool directoryAlive = false;
    bool publicPort = false;  // the public address is known
    double now = 0.0;
    double firstUpdate = -1.0;
    bool hasPeers = false;
};

// The room's network session; the main function leaves the room with it, the waiting room reads it.
class NetSessionService {
public:
    virtual ~NetSessionService() = default;
    // Goodbye to the server and every peer, socket closed, peers forgotten; nothing when closed.
    virtual void leave() = 0;
    virtual NetSessionStatus status() const = 0;
};

class OnlineSessionService {
public:
    virtual ~OnlineSessionService() = default;

    u8 runCounter = 0;  // the loop adds 1 per level-run event
    bool nameTagsOn = true;
    i32 nameTagOpacity = 100;  // percent
    i32 othersInLevel = 0;     // other players in this level
    i32 level = 255;           // the session's level
    std::string nickname;
    std::string room;
    // Frame-log counters.
    double manageMs = 0.0;
    double tagsMs = 0.0;
    double pumpMs = 0.0;
    u64 pumpCalls = 0;
    u64 createAttempts = 0;
    u64 removeAttempts = 0;

    // The level timer that the session reports level results through.
    virtual void setRunTimer(RunTimerService& timer) = 0;
    // Copies the settings and goes online (test ghosts: true without going online).
    virtual bool start(const OnlineSettings& settings, std::string& error) = 0;
    // The puppets' guest hooks and the name-tag step on the display-list callback.
    virtual void installHooks() = 0;
    // The socket is open or the session is relayed.
    virtual bool isActive() const = 0;
    // One network update when the socket is open.
    virtual void pump() = 0;
    virtual std::vector<PlayerState> remotePlayers() const = 0;
    // Other players' characters in the level now.
    virtual size_t puppetCount() const { return 0; }
    // For the window title.
    virtual std::string statusText() const = 0;
    // No puppet work until the current frame + frames (the later of this and an earlier hold).
    virtual void holdOff(u64 frames) = 0;
    virtual void resetLevel(u8 level) = 0;
    // The name-tag step after each display list; the milliseconds it took.
    virtual double placeNameTags() = 0;
    virtual NetSessionService& net() = 0;
};
