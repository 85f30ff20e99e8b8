// The online session as the start menu's room list and waiting room drive it.
#pragma once
#include <string>
#include <vector>

#include "contracts/online_session_service.h"
#include "contracts/online_settings.h"
#include "protocol/datagram.h"

// What the waiting room reads from the online session's network session.
using WaitingRoomStatus = NetSessionStatus;

class WaitingRoomSession {
public:
    virtual ~WaitingRoomSession() = default;
    virtual bool start(const OnlineSettings& settings, std::string& error) = 0;
    virtual void pump() = 0;
    virtual std::vector<PlayerState> remotePlayers() const = 0;
    virtual void leave() = 0;
    virtual WaitingRoomStatus status() const = 0;
};
