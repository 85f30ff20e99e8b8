// The waiting room's view of the online session and its network session.
#include "app/lobby_session.h"

#include "online/online_session.h"

namespace {

class LobbySession final : public WaitingRoomSession {
public:
    explicit LobbySession(OnlineSessionService& online)
        : online_(online), session_(dynamic_cast<OnlineSession*>(&online)) {}

    bool start(const OnlineSettings& settings, std::string& error) override { return online_.start(settings, error); }
    void pump() override { online_.pump(); }
    std::vector<PlayerState> remotePlayers() const override { return online_.remotePlayers(); }
    void leave() override { online_.net().leave(); }
    WaitingRoomStatus status() const override {
        WaitingRoomStatus s;
        if (session_ == nullptr) return s;
        const NetSession& net = session_->netSession;
        s.passwordRejected = net.passwordRejected();
        s.serverStatus = net.serverStatus();
        s.directoryRunning = net.directory.running.load();
        s.directoryAlive = s.directoryRunning && net.directory.isAlive();
        s.publicPort = net.publicEndpoint.port != 0;
        s.now = net.now;
        s.firstUpdate = net.firstUpdate;
        s.hasPeers = !net.peers().empty();
        return s;
    }

private:
    OnlineSessionService& online_;
    OnlineSession* session_;
};

}  // namespace

std::unique_ptr<WaitingRoomSession> makeLobbySession(OnlineSessionService& online) {
    return std::make_unique<LobbySession>(online);
}
