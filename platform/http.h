// One HTTP or HTTPS exchange (libcurl underneath). Blocking: call it from a worker thread.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace zt {

struct HttpRequest {
    std::string method = "GET";
    std::string url;          // http:// or https:// only
    std::string body;         // sent as "Content-Type: application/json" when not empty
    std::string userAgent;
    std::string caFile;       // extra trust anchors (tests only); empty = the system's
    std::size_t bodyLimit = 65536;  // reading stops after the chunk that passes this
    long connectTimeoutMs = 8000;   // name resolution and connect
    long stallTimeoutMs = 6000;     // no data for this long ends the transfer
    long totalTimeoutMs = 18000;
    std::function<bool()> abort;    // polled while the request runs; true ends it
};

struct HttpReply {
    long status = 0;
    std::string body;
    bool truncated = false;  // the body limit cut the transfer
};

// True when the exchange completed (whatever the status), or when the body limit cut it.
bool httpRequest(const HttpRequest& request, HttpReply& reply);

}  // namespace zt
