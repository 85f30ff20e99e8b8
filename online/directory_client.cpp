// The directory client's worker, its setters and getters, and one HTTP exchange.
#include <chrono>
#include <utility>

#include "console/machine/platform.h"
#include "online/directory_client.h"
#include "platform/http.h"

// The region letter is 'p' when the active release id is 1 and 'u' otherwise. It goes into every
// body and into the rooms query.
DirectoryClient::DirectoryClient() : region(psx::activeReleaseId == 1 ? 'p' : 'u') {}

DirectoryClient::~DirectoryClient() { stop(); }

bool DirectoryClient::start(const std::string& address) {
    // Stopping first joins any earlier worker and sends its leave notice, so a restart never
    // leaves two workers or a stale member.
    stop();
    std::string base = address;
    while (!base.empty() && base.back() == ' ') base.pop_back();
    if (base.empty()) return false;
    if (base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0) base = "https://" + base;
    baseUrl = base;
    // `running` is set before the worker starts so its loop does not end at once. It is reset when
    // the thread cannot start.
    running = true;
    if (!worker_.start([this] { run(); })) {
        running = false;
        return false;
    }
    return true;
}

void DirectoryClient::wake() {
    {
        // The flag is set under the lock so a wake that comes while the worker is busy is not
        // lost. The worker's wait predicate sees the flag on its next wait.
        std::lock_guard<std::mutex> g(lock_);
        wakeFlag_ = true;
    }
    wake_.notify_all();
}

void DirectoryClient::startBrowsing() {
    browsing = true;
    wake();
}

void DirectoryClient::stop() {
    // A client that was never started, or is already stopped, returns here. This is why the
    // destructor can always call stop.
    if (!running && !worker_.joinable()) return;
    running = false;
    // Waking makes the worker's wait return at once rather than after up to 300 ms. Requests
    // already in flight end through their abort callback.
    wake();
    if (worker_.joinable()) worker_.join();
    std::string body;
    {
        std::lock_guard<std::mutex> g(lock_);
        // The leave body is built under the lock, but it is sent only after the worker has been
        // joined and the lock released.
        if (memberActive_ && !member_.room.empty() && member_.port != 0) body = leaveBody(member_, region);
        joinPending_ = false;
        memberActive_ = false;
    }
    if (!body.empty()) {
        DirectoryReply reply;
        // `request` does not abort on stop, so the leave notice runs to its end even though
        // `running` is already false.
        request("POST", "/leave", body, reply);
    }
}

void DirectoryClient::setMember(const std::string& room, std::uint32_t uid, const std::string& name,
                                const std::string& ip, std::uint16_t port, const std::string& rendezvous,
                                bool locked) {
    DirectoryMember m;
    // Room, name and address are cut to the allowed characters and lengths. The uid, port and lock
    // flag are stored as given.
    m.room = keepChars(room, kNameChars, 15);
    m.name = keepChars(name, kNameChars, 15);
    m.ip = keepChars(ip, kAddressChars, 15);
    m.rendezvous = keepChars(rendezvous, kRendezvousChars, 64);
    m.uid = uid;
    m.port = port;
    m.locked = locked;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Setting the same member again changes nothing, so callers may call this every frame
        // without restarting the announce timer.
        if (memberActive_ && member_ == m) return;
        memberActive_ = true;
        member_ = std::move(m);
        // Moving the last announce far into the past makes the worker's next round announce at
        // once instead of waiting up to 5 s.
        lastAnnounce_ = -1e9;
        wakeFlag_ = true;
    }
    wake_.notify_all();
}

void DirectoryClient::requestJoin(const std::string& room, const std::string& ip, std::uint16_t port) {
    {
        std::lock_guard<std::mutex> g(lock_);
        // Only the latest join request is kept. A request that is still pending is overwritten.
        joinPending_ = true;
        joinRoom_ = keepChars(room, kNameChars, 15);
        joinIp_ = keepChars(ip, kAddressChars, 15);
        joinPort_ = port;
        wakeFlag_ = true;
    }
    wake_.notify_all();
}

bool DirectoryClient::isAlive() const {
    std::lock_guard<std::mutex> g(lock_);
    // The client counts as alive if any 200 answer came in the last 20 s. `lastAnswer_` starts at
    // -1e9, so it is false until the first answer arrives.
    return clock() - lastAnswer_ < 20.0;
}

std::vector<DirectoryRoom> DirectoryClient::rooms() const {
    std::lock_guard<std::mutex> g(lock_);
    return roomList_;
}

std::vector<DirectoryServer> DirectoryClient::servers() const {
    std::lock_guard<std::mutex> g(lock_);
    return serverList_;
}

std::vector<Endpoint> DirectoryClient::takeJoiners() {
    std::lock_guard<std::mutex> g(lock_);
    // Each endpoint is handed out once, because the list is emptied as it is taken.
    return std::exchange(joiners_, {});
}

std::vector<Endpoint> DirectoryClient::takeEndpoints() {
    std::lock_guard<std::mutex> g(lock_);
    return std::exchange(endpoints_, {});
}

void DirectoryClient::run() {
    while (running) {
        const double now = clock();
        std::string announce, join;
        bool fetch = false;
        {
            std::lock_guard<std::mutex> g(lock_);
            // Announcing happens every 5 s while a member is set, and fetching every 3 s while
            // browsing.
            if (memberActive_ && now - lastAnnounce_ >= 5.0) {
                lastAnnounce_ = now;
                announce = memberBody(member_, region);
            }
            if (joinPending_) {
                joinPending_ = false;
                join = joinBody(joinRoom_, joinPort_, joinIp_, region);
            }
            if (browsing && now - lastFetch_ >= 3.0) {
                lastFetch_ = now;
                fetch = true;
            }
        }
        DirectoryReply reply;
        // `running` is checked before each exchange, so a stop skips the rest of the round. Each
        // exchange resets `reply` before use.
        if (!join.empty() && running && exchange("POST", "/join", join, reply, true) && reply.status == 200) {
            const DirectoryLines lines = readDirectoryLines(reply.body, reply.cut);
            std::lock_guard<std::mutex> g(lock_);
            lastAnswer_ = clock();
            for (const Endpoint& e : lines.endpoints)
                if (endpoints_.size() < kDirectoryListLimit) endpoints_.push_back(e);
        }
        if (!announce.empty() && running && exchange("POST", "/announce", announce, reply, true) && reply.status == 200) {
            const DirectoryLines lines = readDirectoryLines(reply.body, reply.cut);
            std::lock_guard<std::mutex> g(lock_);
            lastAnswer_ = clock();
            // Joiners are compared with those not yet taken, so a joiner announced again before
            // takeJoiners is kept only once. Endpoints above are only capped.
            for (const Endpoint& e : lines.joiners) {
                bool known = false;
                for (const Endpoint& x : joiners_) known = known || x == e;
                if (!known && joiners_.size() < kDirectoryListLimit) joiners_.push_back(e);
            }
        }
        if (fetch && running) {
            // For region 'u' this gives "/rooms?version=4&region=u".
            const std::string path = std::string("/rooms?version=4&region=") + region;
            if (exchange("GET", path, "", reply, true) && reply.status == 200) {
                DirectoryLines lines = readDirectoryLines(reply.body, reply.cut);
                std::lock_guard<std::mutex> g(lock_);
                lastAnswer_ = clock();
                roomList_ = std::move(lines.rooms);
                serverList_ = std::move(lines.servers);
            }
        }
        std::unique_lock<std::mutex> g(lock_);
        // The loop waits at most 300 ms and wakes sooner on wake() or stop. The flag is cleared
        // afterwards so the next wake counts.
        wake_.wait_for(g, std::chrono::milliseconds(300), [this] { return wakeFlag_ || !running; });
        wakeFlag_ = false;
    }
}

bool DirectoryClient::request(const std::string& method, const std::string& path, const std::string& body,
                              DirectoryReply& reply) {
    return exchange(method, path, body, reply, false);
}

bool DirectoryClient::exchange(const std::string& method, const std::string& path, const std::string& body,
                               DirectoryReply& reply, bool abortOnStop) {
    // The reply is reset first, so a failed exchange leaves status 0 and an empty body.
    reply = DirectoryReply{};
    // The base's path without its trailing slashes, then the request's path.
    const std::size_t schemeEnd = baseUrl.find("://");
    if (schemeEnd == std::string::npos) return false;
    // Trailing slashes are trimmed only after the host: a base ending in "/api/" gives
    // ".../api/join". A base with only a host gets nothing trimmed.
    const std::size_t pathStart = baseUrl.find('/', schemeEnd + 3);
    std::string url = baseUrl;
    if (pathStart != std::string::npos)
        while (url.size() > pathStart && url.back() == '/') url.pop_back();
    zt::HttpRequest r;
    r.method = method;
    r.url = url + path;
    r.body = body;
    r.userAgent = "zt2-lobby/1";
    r.caFile = caFile;
    // Only the worker's requests end early on stop; the leave notice runs to its end.
    if (abortOnStop) r.abort = [this] { return !running; };
    zt::HttpReply h;
    // Only a transport failure returns false. Any HTTP status returns true with that status, and
    // callers check for 200 themselves.
    if (!zt::httpRequest(r, h)) return false;
    reply.status = std::int32_t(h.status);
    reply.body = std::move(h.body);
    reply.cut = h.truncated;
    return true;
}
