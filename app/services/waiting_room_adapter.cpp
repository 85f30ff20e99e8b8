// The online session as the start menu's room list and waiting room see it.
#include <memory>

#include "app/services/registry.h"

namespace {

// Keeps only a reference to the session and adds nothing of its own. Every call goes to the
// session at the moment it is made.
class WaitingRoomAdapter final : public WaitingRoomSession {
public:
    explicit WaitingRoomAdapter(OnlineSessionService& online) : online_(online) {}

    bool start(const OnlineSettings& settings, std::string& error) override { return online_.start(settings, error); }
    void pump() override { online_.pump(); }
    std::vector<PlayerState> remotePlayers() const override { return online_.remotePlayers(); }
    // Leaving and the room status go through the session's net() object. Start, pump and the
    // remote players are asked of the session itself.
    void leave() override { online_.net().leave(); }
    WaitingRoomStatus status() const override { return online_.net().status(); }

private:
    // A reference member makes the adapter non-assignable, and it can never point at another
    // session.
    OnlineSessionService& online_;
};

}  // namespace

std::unique_ptr<WaitingRoomSession> makeWaitingRoomSession(OnlineSessionService& online) {
    return std::make_unique<WaitingRoomAdapter>(online);
}
