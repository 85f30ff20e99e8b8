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

// Environment switches of online play (their existence counts, not their value).
inline constexpr char kEnvNoStun[] = "ZT2_NOSTUN";            // no STUN server is asked
inline constexpr char kEnvFakePublic[] = "ZT2_FAKE_PUBLIC";   // 127.0.0.1 and the local port as public address
inline constexpr char kEnvNoDirect[] = "ZT2_NODIRECT";        // only the server's datagrams are taken
inline constexpr char kEnvNoLan[] = "ZT2_NOLAN";              // no local-network rounds
inline constexpr char kEnvNetDebug[] = "ZT2_NETDEBUG";        // a "[net]" line every 2 s
