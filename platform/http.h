// One HTTP or HTTPS exchange (libcurl underneath). Blocking: call it from a worker thread.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace zt {

// Takes a piece of the body (at most 65536 bytes) with the answer's status; false ends the transfer.
using BodySink = std::function<bool(long status, const char* bytes, std::size_t count)>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;          // http:// or https:// only
    std::string body;         // sent as "Content-Type: application/json" when not empty
    std::string userAgent;
    std::string accept;       // the Accept header's value; empty = none sent
    std::string caFile;       // trusted in place of the system's authorities (tests); empty = the system's
    bool httpsOnly = false;   // https:// only, also for every redirect
    long maxRedirects = 5;
    std::size_t bodyLimit = 65536;  // reading stops after the chunk that passes this
    long connectTimeoutMs = 8000;   // name resolution and connect
    long stallTimeoutMs = 6000;     // no data for this long ends the transfer
    long totalTimeoutMs = 18000;    // 0 = no limit
    std::function<bool()> abort;    // polled while the request runs; true ends it
    BodySink sink;                  // set: takes the body as it arrives (no limit, reply.body stays empty)
};

struct HttpReply {
    long status = 0;
    std::string body;
    bool truncated = false;  // the body limit cut the transfer
};

// True when the exchange completed (whatever the status), or when the body limit cut it.
// False when the sink refused a piece or `abort` ended the transfer.
bool httpRequest(const HttpRequest& request, HttpReply& reply);

}  // namespace zt
