// The game program's membership of one room: identity, registration with the rendezvous
// server, peers and their addresses, the state stream, passwords. Main thread only; all
// work happens in update(), called once per frame with the caller's clock (seconds).
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "contracts/online_session_service.h"
#include "contracts/online_settings.h"
#include "online/address_budget.h"
#include "online/address_discovery.h"
#include "online/directory_client.h"
#include "online/refusal_guard.h"
#include "online/server_check.h"
#include "platform/udp_socket.h"
#include "protocol/datagram.h"


struct SessionParams {
    std::string room;
    std::string nickname;
    std::string rendezvous;
    std::string directory;
    std::vector<std::string> seeds;
    bool join = false;
    std::string password;
};

struct Peer {
    std::uint32_t uid = 0;
    PlayerState state;
    bool hasState = false;
    std::vector<Endpoint> candidates;
    Endpoint origin;  // the local-network address a peer of a room without the server's word came from
    Endpoint chosen;
    double created = kNever;
    double lastHeard = kNever;
    double lastDirect = kNever;
    // What may go to this player by any path (direct or relayed), against what came from it.
    SendAllowance allowance;
    double lastCandidates = kNever;  // the last round to the candidates while not direct
    std::uint32_t nextPath = 0;      // where the next probe starts among the paths
    // A goodbye waiting to take effect: a state from the endpoint it came from cancels it.
    std::optional<double> byeAt;
    Endpoint byeFrom;
};

// Bounds against floods and foreign lists.
inline constexpr std::size_t kMaxPeers = 32;
// Players the server names or relays: the others of a full room (a peer list's most).
inline constexpr std::size_t kMaxServerPeers = kMaxPeerEntries;
inline constexpr std::size_t kMaxProbes = 64;
inline constexpr std::size_t kMaxDatagramsPerUpdate = 1024;
inline constexpr std::size_t kStateRoundsPerSecond = 30;
// A player who leaves falls silent: its goodbye takes effect after this much silence, so a
// forged one changes nothing while the player's states keep coming.
inline constexpr double kByeHoldSeconds = 0.5;

inline constexpr std::uint16_t kFirstGamePort = 7777;
inline constexpr std::uint16_t kLastGamePort = 7786;

class NetSession : public NetSessionService {
public:
    NetSession();
    ~NetSession() override;
    NetSession(const NetSession&) = delete;
    NetSession& operator=(const NetSession&) = delete;

    bool goOnline(const SessionParams& params, std::string& error);
    void update(double now);
    void leave() override;
    NetSessionStatus status() const override;
    bool isOnline() const { return socket_.isOpen(); }
    std::vector<PlayerState> peerStates() const;
    std::string statusText() const;
    int serverStatus() const;
    bool passwordRejected() const;
    void addProbe(const Endpoint& e);

    // Read by the owner and the start menu.
    PlayerState localState;
    double now = 0.0;
    double firstUpdate = -1.0;
    Endpoint publicEndpoint;
    DirectoryClient directory;

    // Replaceable by tests so that nothing leaves the machine.
    std::string stunServer = kStunServer;
    std::uint32_t broadcastAddress = 0xFFFFFFFFu;  // network order (all ones either way)
    std::uint8_t region = 0;                        // release of the running game

    // Read access for tests and the debug line.
    std::uint32_t uid() const { return uid_; }
    std::uint16_t localPort() const { return localPort_; }
    const std::string& roomName() const { return roomName_; }
    const std::map<std::uint32_t, Peer>& peers() const { return peers_; }
    std::size_t probeCount() const { return probes_.size(); }
    const Endpoint& serverEndpoint() const { return server_; }
    // The rendezvous server's check value for this session (0 while there is none).
    std::uint32_t serverCheck() const { return check_.value(); }

private:
    void receive();
    void handle(const std::uint8_t* d, std::size_t size, const Endpoint& from);
    void handleState(const DatagramHeader& h, const std::uint8_t* d, std::size_t size, const Endpoint& from,
                     bool fromServer);
    void handlePeerList(const std::uint8_t* d, std::size_t size);
    void handleRelayed(const DatagramHeader& h, const std::uint8_t* d, std::size_t size);
    void rejectSender(const Endpoint& from);
    // The peer's state from its validated address came within 3 s: it speaks for itself.
    bool liveDirect(const Peer& p) const { return p.chosen.valid() && now - p.lastDirect < 3.0; }
    Peer& peerFor(std::uint32_t uid, const NameField& name);
    // The payload's state (slot kept), has-state and last heard set.
    Peer& takeState(std::uint32_t uid, const std::uint8_t* payload);
    void holdBye(Peer& peer, const Endpoint& from);
    // Sends within the address's budget.
    void sendTo(const Endpoint& to, std::vector<std::uint8_t>& d,
                AddressBudget::Limit limit = AddressBudget::Limit::Address);
    // Sends to a peer within its own limit and the address's; true when it went.
    bool sendToPeer(Peer& peer, const Endpoint& to, std::vector<std::uint8_t>& d);
    // A relay through the server for the peer, within the peer's limit; true when it went.
    bool relayToPeer(Peer& peer, std::vector<std::uint8_t>& relay);
    // Stamps and sends, no limit: what the limits let go. States and relays carry their state
    // tag, other datagrams tag 0.
    void transmit(const Endpoint& to, std::vector<std::uint8_t>& d);
    // Stamps `tag` and sends to the rendezvous server, no limit: the once-a-second
    // registration and the goodbye.
    void transmitToServer(std::vector<std::uint8_t>& d, std::uint32_t tag);
    void sendRegistration();
    void sendStatesTo(Peer& peer, std::vector<std::uint8_t>& state, std::vector<std::uint8_t>& relay);
    void sendStun();
    void handOverToDirectory();
    void sendStates(std::vector<std::uint8_t>& state);
    void debugLine();
    bool serverAccepts() const { return now - lastPeerList_ < 5.0; }
    // Without the server's word (no server, or no peer list for 5 s) a room is one of the
    // local network: datagrams from local-network addresses name its players.
    bool localNetworkRoom() const { return !serverAccepts(); }
    // The addresses the peer list or the local network gave for the peer.
    static bool knownAddress(const Peer& p, const Endpoint& from);

    zt::UdpSocket socket_;
    std::uint32_t uid_ = 0;
    std::uint32_t roomId_ = 0;
    std::uint64_t roomKey_ = 0;
    double rejectedTime_ = kNever;
    RefusalGuard refusals_;
    std::string roomName_, nickname_, serverText_;
    Endpoint server_;
    std::uint32_t lanAddr_ = 0;
    std::uint16_t lanPort_ = 0;  // network order
    std::uint16_t localPort_ = 0;  // host order
    double lastStateRound_ = kNever, lastRegister_ = kNever, lastLanRound_ = kNever, lastPeerList_ = kNever,
           lastResolve_ = kNever, lastStun_ = kNever, lastProbeRound_ = kNever, lastDebug_ = kNever;
    // lastStateRound_ is when the latest state round was due; these are when the latest
    // rounds went out (a ring, the oldest at nextRoundTime_).
    std::array<double, kStateRoundsPerSecond> roundTimes_{};
    std::size_t nextRoundTime_ = 0;
    std::uint8_t slotCounter_ = 1;
    ServerCheck check_;
    bool noDirect_ = false, noLan_ = false, netDebug_ = false, joined_ = false, joinFlag_ = false;
    Endpoint stun_;
    StunTransaction stunId_{};
    bool seedsPending_ = false;
    std::vector<Endpoint> seeds_;
    std::unordered_map<Endpoint, double, EndpointHash> probes_;
    AddressBudget budget_;
    std::map<std::uint32_t, Peer> peers_;
};
