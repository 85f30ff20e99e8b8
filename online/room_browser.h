// The rooms offered by the room list: the rendezvous server's list and the answers of game
// programs on this PC and the local network, merged by upper-case room name. Main thread.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "contracts/room_listing.h"
#include "online/server_check.h"
#include "platform/udp_socket.h"
#include "protocol/datagram.h"

// Closes the socket when it is open and marks it closed.
inline void closeSocket(zt::UdpSocket& socket) { socket.close(); }

// Rooms kept at most: a full server list plus this many others; newcomers wait while full.
inline constexpr std::size_t kMaxBrowsedOthers = 64;

class RoomBrowser {
public:
    bool open(const std::string& server);
    void poll(double now);
    std::vector<BrowsedRoom> rooms() const;
    zt::UdpSocket& socket() { return socket_; }

    // Replaceable by tests so that nothing leaves the machine.
    std::uint32_t broadcastAddress = 0xFFFFFFFFu;
    std::uint8_t region = 0;
    // Probes of this PC's game ports and the local network; off: only the server is asked.
    bool lanProbes = true;

    RoomBrowser();

private:
    struct Room {
        int players = 0;
        double updated = 0.0;
        bool listedByServer = false;
        bool locked = false;
    };
    void receive();
    void send(const Endpoint& to, std::vector<std::uint8_t>& d, std::uint32_t tag = 0);
    Room* roomFor(const std::string& key, bool fromServer);

    zt::UdpSocket socket_;
    std::uint32_t uid_ = 0;
    std::string serverText_;
    Endpoint server_;
    ServerCheck check_;
    bool askAgain_ = false;  // the server's check value came: the request goes again at once
    double lastPoll_ = -1e9, lastRound_ = -1e9, lastResolve_ = -1e9;
    std::map<std::string, Room> rooms_;
    std::map<std::string, std::string> displayNames_;
};
