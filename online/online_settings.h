// What online play is asked to do: filled from the configuration and the command line,
// and by the start menu when it joins a room.
#pragma once
#include <cstdint>
#include <string>

struct OnlineSettings {
    std::string name;        // player name asked for; empty = the default name
    bool enabled = false;    // online play asked for
    std::string room = "PUBLIC";
    std::string rendezvous;  // host name or address, optionally ":" and a port
    std::string directory;   // lobby directory base address
    std::int32_t testGhosts = 0;  // 0 off, 1 one steady ghost, 2 or more one blinking ghost
};
