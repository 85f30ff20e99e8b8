// The waiting room's view of the online session and its network session.
#include "app/lobby_session.h"

#include "contracts/online_session_service.h"

namespace {

// Forwards every call to the online session; leave and status go to its network session through
// net(). It holds a reference, so the online session must outlive it.
class LobbySession final : public WaitingRoomSession {
public:
    explicit LobbySession(OnlineSessionService& online) : online_(online) {}

    bool start(const OnlineSettings& settings, std::string& error) override { return online_.start(settings, error); }
    void pump() override { online_.pump(); }
    std::vector<PlayerState> remotePlayers() const override { return online_.remotePlayers(); }
    void leave() override { online_.net().leave(); }
    WaitingRoomStatus status() const override { return online_.net().status(); }

private:
    OnlineSessionService& online_;
};

}  // namespace

// Each call makes a new adapter around the same online session.
std::unique_ptr<WaitingRoomSession> makeLobbySession(OnlineSessionService& online) {
    return std::make_unique<LobbySession>(online);
}
