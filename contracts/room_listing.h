// The rooms and servers that online play hears of, as the room list shows them: rooms answered
// by the rendezvous server and the game programs nearby, and the lobby directory's rooms and servers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/datagram.h"

struct BrowsedRoom {
    std::string name;
    int players = 0;
    bool listedByServer = false;
    bool locked = false;
};

struct DirectoryRoom {
    std::string name;
    std::int32_t players = 0;
    std::vector<Endpoint> members;
    std::string rendezvous;
    bool locked = false;
};

struct DirectoryServer {
    std::string name;
    std::int32_t players = 0;
    Endpoint endpoint;
    std::string address;
};
