// The HTTP layer on libcurl: http and https only (or https only), redirects followed (never
// from https to http), peer and host verified, proxy from the environment, no signals.
#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "platform/http.h"

namespace zt {

namespace {

// Also set below as curl's receive buffer size, so deliveries usually arrive no larger than this.
constexpr std::size_t kPiece = 65536;  // the largest piece a sink is given

// Per-call state handed to both callbacks; it lives on httpRequest's stack for the whole of
// curl_easy_perform.
struct Transfer {
    const HttpRequest* request;
    HttpReply* reply;
    CURL* curl;
};

bool aborted(const Transfer& t) { return t.request->abort && t.request->abort(); }

// Returning anything other than n makes curl stop with CURLE_WRITE_ERROR; httpRequest counts that
// as success only when `truncated` is set.
std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (aborted(*t)) return 0;  // ends the transfer
    if (t->request->sink) {
        long status = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
        // A larger delivery is split into kPiece slices, and one refusal stops the rest.
        for (std::size_t at = 0; at < n; at += kPiece)
            if (!t->request->sink(status, data + at, std::min(n - at, kPiece))) return 0;
        return n;
    }
    // The limit is checked before appending, so the body can pass bodyLimit by one delivery: with
    // limit 65536 and a 60000-byte body, a 16384-byte delivery makes 76384, and the next delivery
    // sets truncated and stops.
    if (t->reply->body.size() > t->request->bodyLimit) {
        t->reply->truncated = true;
        return 0;
    }
    t->reply->body.append(data, n);
    return n;
}

// curl calls this periodically even while no data flows, so `abort` is seen during a stall too;
// nonzero aborts the transfer.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return aborted(*static_cast<Transfer*>(user)) ? 1 : 0;
}

void initialiseOnce() {
    static std::once_flag once;
    // curl_global_init is not thread-safe, so it runs once across all threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

bool httpRequest(const HttpRequest& request, HttpReply& reply) {
    reply = HttpReply{};
    // rfind from position 0 tests for a prefix only.
    const bool https = request.url.rfind("https://", 0) == 0;
    const bool http = !request.httpsOnly && request.url.rfind("http://", 0) == 0;
    if (!https && !http) return false;
    initialiseOnce();
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    Transfer t{&request, &reply, curl};
    curl_slist* headers = nullptr;
    const char* protocols = request.httpsOnly ? "https" : "http,https";
    // An https address never goes on over plain http, whatever a redirect says.
    const char* redirects = request.httpsOnly || https ? "https" : "http,https";
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, redirects);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, request.maxRedirects);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    // A total of 0 means curl applies no limit.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // The stall time is rounded up to whole seconds: 6000 ms gives 6 s and 6500 ms gives 7 s,
    // during which a speed under 1 byte per second ends the transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, (request.stallTimeoutMs + 999) / 1000);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "GET") curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    const std::string accept = "Accept: " + request.accept;
    if (!request.accept.empty()) headers = curl_slist_append(headers, accept.c_str());
    if (!request.body.empty()) {
        headers = curl_slist_append(headers, "Content-Type: application/json");
        // curl reads the body from request.body during perform, and request outlives the call.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(request.body.size()));
    } else if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, 0L);
    }
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, long(kPiece));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    // Progress must be enabled for the xferinfo callback to run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode rc = curl_easy_perform(curl);
    // The status is read even after a failed perform; it stays 0 when no answer arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // A write error counts as success only when the body limit, not a sink refusal or an abort,
    // stopped the transfer.
    return rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && reply.truncated);
}

}  // namespace zt
