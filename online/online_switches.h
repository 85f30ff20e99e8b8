// Environment switches of online play (their existence counts, not their value).
#pragma once

inline constexpr char kEnvNoStun[] = "ZT2_NOSTUN";            // no STUN server is asked
inline constexpr char kEnvFakePublic[] = "ZT2_FAKE_PUBLIC";   // 127.0.0.1 and the local port as public address
inline constexpr char kEnvNoDirect[] = "ZT2_NODIRECT";        // only the server's datagrams are taken
inline constexpr char kEnvNoLan[] = "ZT2_NOLAN";              // no local-network rounds
inline constexpr char kEnvNetDebug[] = "ZT2_NETDEBUG";        // a "[net]" line every 2 s
