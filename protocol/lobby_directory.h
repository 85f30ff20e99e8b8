// The lobby directory web service both programs use by default.
#pragma once

// The built-in lobby directory address (a setting: the game program's "directory" key and
// option, the server's "--announce"). Empty: this build has no lobby service, so the room
// list shows this PC, the local network and the rendezvous server's rooms, and the server
// lists itself nowhere, until a directory is set.
inline constexpr const char* kDefaultDirectoryAddress = "";
