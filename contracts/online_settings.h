// What online play is asked to do: filled from the configuration and the command line,
// and by the start menu when it joins a room.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct OnlineSettings {
    std::string name;        // player name asked for; empty = the default name
    bool enabled = false;    // online play asked for
    std::string room = "PUBLIC";
    std::string rendezvous;  // host name or address, optionally ":" and a port
    std::string directory;   // lobby directory base address
    std::vector<std::string> seeds;     // endpoint texts to probe at once (from a directory room)
    bool joinThroughDirectory = false;  // ask the lobby directory for the room's members
    std::string password;               // room password; never printed, logged or stored
    std::int32_t testGhosts = 0;  // 0 off, 1 one steady ghost, 2 or more one blinking ghost
};
