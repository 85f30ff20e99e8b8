// Lists the rendezvous server in the lobby directory: a JSON post to
// "<address>/announce" through the curl program, on one detached worker at a time.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "protocol/lobby_directory.h"

// The example address in the usage text.
inline constexpr const char* kExampleDirectoryAddress = "https://lobby.example.org";

class DirectoryAnnouncer {
public:
    // What the worker shares with the main thread: the two flags and the output stream.
    struct Shared {
        std::atomic<bool> busy{false};
        std::atomic<bool> reachable{true};
        std::FILE* out = stdout;
    };

    DirectoryAnnouncer() : shared_(std::make_shared<Shared>()) {}

    std::string address;          // base address; empty = no listing
    std::string name;             // letters, digits, space, - . _ ; at most 15
    std::uint32_t publicPort = 0;

    void setOutput(std::FILE* out) { shared_->out = out; }
    bool busy() const { return shared_->busy.load(); }
    bool reachable() const { return shared_->reachable.load(); }

    // Starts one post with the number of players unless one is still running. False when
    // skipped (busy) or when no worker could be started (then the attempt is dropped and
    // the next one comes 15 s later).
    bool announce(int players);

    // The body and the curl argument list that announce() uses.
    std::string body(int players) const;
    std::vector<std::string> command() const;

    // The worker's body: runs curl with the body on its standard input, updates the
    // reachable flag, prints the change lines and clears the busy flag.
    static void announceThread(std::shared_ptr<Shared> shared, std::vector<std::string> command, std::string body);

private:
    std::shared_ptr<Shared> shared_;
};
