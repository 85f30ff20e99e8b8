// HTTPS GET requests for the updater: https only (also for every redirect), peer and host
// always verified, status 200 only.
#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

#include "platform/http.h"

namespace zt {

struct HttpsRequest {
    std::string url;
    std::string accept;                      // the Accept header's value
    std::string caFile;                      // empty: the system's certificate authorities
    const std::atomic<bool>* stop = nullptr;  // set: the transfer ends early with false
};

// Takes a chunk of at most 65536 bytes; false ends the transfer.
using ChunkSink = std::function<bool(const char* bytes, std::size_t count)>;

// True when the answer had status 200 and every chunk was taken. `status` is the HTTP status
// (0 when none arrived). The user agent is "ZT2-Online-updater/1"; connecting may take 10 s,
// and a transfer that moves no byte for 30 s ends.
inline bool httpsGet(const HttpsRequest& request, const ChunkSink& sink, long& status) {
    HttpRequest r;
    r.url = request.url;
    r.userAgent = "ZT2-Online-updater/1";
    r.accept = request.accept;
    r.caFile = request.caFile;
    r.httpsOnly = true;
    r.maxRedirects = 10;
    r.connectTimeoutMs = 10000;
    r.stallTimeoutMs = 30000;
    r.totalTimeoutMs = 0;
    if (const std::atomic<bool>* stop = request.stop) r.abort = [stop] { return stop->load(); };
    r.sink = [&sink](long code, const char* bytes, std::size_t count) { return code == 200 && sink(bytes, count); };
    HttpReply reply;
    const bool done = httpRequest(r, reply);
    status = reply.status;
    return done && status == 200;
}

}  // namespace zt
