// The lobby directory web service both programs use by default.
#pragma once

// The built-in lobby directory address (a setting: the game program's "directory" key and
// option, the server's "--announce").
inline constexpr const char* kDefaultDirectoryAddress = "https://lobby.zorbo2.example";
