// Directory announcer. The address and the name have passed the character
// checks of the command line (serverMain) before they get here, so neither needs escaping;
// and curl is started with an argument list, never through a command interpreter.
#include "server/announcer.h"

#include "platform/process.h"
#include "platform/thread.h"

std::string DirectoryAnnouncer::body(int players) const {
    return "{\"kind\":\"server\",\"name\":\"" + name + "\",\"port\":" + std::to_string(publicPort) +
           ",\"players\":" + std::to_string(players) + ",\"version\":\"4\"}";
}

std::vector<std::string> DirectoryAnnouncer::command() const {
    std::string addr = address;
    while (!addr.empty() && addr.back() == '/') addr.pop_back();
    return {"curl", "-s", "-f", "-4", "-m", "8", "-o", zt::nullDevicePath(), "-X", "POST", "-H",
            "Content-Type: application/json", "--data-binary", "@-", addr + "/announce"};
}

bool DirectoryAnnouncer::announce(int players) {
    if (shared_->busy.exchange(true)) return false;
    if (zt::startDetachedThread([shared = shared_, command = command(), body = body(players)] {
            announceThread(shared, command, body);
        }))
        return true;
    shared_->busy.store(false);
    return false;
}

void DirectoryAnnouncer::announceThread(std::shared_ptr<Shared> shared, std::vector<std::string> command,
                                        std::string body) {
    const int status = zt::runWithInput(command, body);
    const bool ok = status == 0;
    if (ok != shared->reachable.load()) {
        shared->reachable.store(ok);
        if (shared->out) {
            if (ok)
                std::fprintf(shared->out, "directory: announcing again\n");
            else
                std::fprintf(shared->out, "directory: cannot reach the directory (curl status %d); will keep trying\n",
                             status);
            std::fflush(shared->out);
        }
    }
    shared->busy.store(false);
}
