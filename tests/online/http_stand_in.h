// A small HTTP/1.1 stand-in on 127.0.0.1 for the directory client: records every request and
// answers as the test says (one connection at a time, closed after each answer).
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace onlinetest {

struct SeenRequest {
    std::string method, target, headers, body;
};

// What the test's answer function returns; the default is an empty 200.
struct StandInAnswer {
    int status = 200;
    std::string body;
    bool hang = false;           // never answer (until the stand-in ends)
    int bytesPerSecond = 0;      // > 0: the body trickles out
};

class HttpStandIn {
public:
    // Called on the serving thread once per request, after the request is recorded and without the
    // lock held.
    std::function<StandInAnswer(const SeenRequest&)> answer = [](const SeenRequest&) { return StandInAnswer{}; };

    // Binding to port zero lets the system pick a free loopback port, which getsockname then reads
    // back into port_ before the serving thread starts.
    HttpStandIn() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // serve and readSome poll in 50 ms slices and check stop_, so join returns within about that
    // time once stop_ is set.
    ~HttpStandIn() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }
    std::string base(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Returns a copy taken under the lock, so callers can inspect it while the serving thread
    // keeps appending.
    std::vector<SeenRequest> seen() const {
        std::lock_guard<std::mutex> g(lock_);
        return seen_;
    }
    // Waits (bounded, 30 s) until at least `n` requests were seen.
    bool waitFor(std::size_t n) const {
        // 3000 checks 10 ms apart give the 30 s bound.
        for (int i = 0; i < 3000; ++i) {
            if (seen().size() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            handle(c);
            ::close(c);
        }
    }
    bool readSome(int c, std::string& in) {
        pollfd p{c, POLLIN, 0};
        while (!stop_) {
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) return false;
            in.append(buf, std::size_t(n));
            return true;
        }
        return false;
    }
    // Reads until the blank line, then until Content-Length more bytes; on EOF, a read error or
    // stop it returns without recording anything.
    void handle(int c) {
        std::string in;
        std::size_t headerEnd;
        while ((headerEnd = in.find("\r\n\r\n")) == std::string::npos)
            if (!readSome(c, in)) return;
        SeenRequest r;
        const std::string head = in.substr(0, headerEnd);
        // For "GET /x HTTP/1.1", sp1 is 3 and sp2 is 6, so target is "/x".
        const std::size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
        r.method = head.substr(0, sp1);
        r.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
        r.headers = head.substr(head.find("\r\n") + 2);
        std::size_t length = 0;
        // Matches only this exact spelling and case; the 16 skips the text "Content-Length: ".
        const std::size_t cl = head.find("Content-Length: ");
        if (cl != std::string::npos) length = std::stoul(head.substr(cl + 16));
        while (in.size() < headerEnd + 4 + length)
            if (!readSome(c, in)) return;
        r.body = in.substr(headerEnd + 4, length);
        {
            std::lock_guard<std::mutex> g(lock_);
            // Recorded before answer runs, so waitFor counts a request even when its answer hangs.
            seen_.push_back(r);
        }
        const StandInAnswer a = answer(r);
        if (a.hang) {
            while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        const std::string out = "HTTP/1.1 " + std::to_string(a.status) + " X\r\nContent-Length: " +
                                std::to_string(a.body.size()) + "\r\nConnection: close\r\n\r\n";
        writeAll(c, out);
        if (a.bytesPerSecond <= 0) {
            writeAll(c, a.body);
            return;
        }
        // Sends bytesPerSecond bytes, then sleeps 50 × 20 ms; a 10-byte body at 4 goes out as 4, 4
        // and 2 bytes over about 3 s.
        for (std::size_t i = 0; i < a.body.size() && !stop_; i += std::size_t(a.bytesPerSecond)) {
            if (!writeAll(c, a.body.substr(i, std::size_t(a.bytesPerSecond)))) return;
            for (int k = 0; k < 50 && !stop_; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // MSG_NOSIGNAL turns a write to a closed peer into a failed send instead of SIGPIPE.
    static bool writeAll(int c, const std::string& s) {
        std::size_t at = 0;
        while (at < s.size()) {
            const ssize_t n = ::send(c, s.data() + at, s.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += std::size_t(n);
        }
        return true;
    }

    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex lock_;
    std::vector<SeenRequest> seen_;
};

}  // namespace onlinetest
