// HTTPS GET on libcurl.
#include "platform/https_get.h"

#include <curl/curl.h>

#include <mutex>

namespace zt {

namespace {

// Shared by onBody and onProgress through curl's user pointer. rejected records that a callback
// ended the transfer itself, so httpsGet reports failure whatever curl's own result is.
struct Transfer {
    const ChunkSink* sink;
    const HttpsRequest* request;
    CURL* curl;
    bool rejected = false;
};

// Checks the response code again on every body delivery. A body sent with any code other than 200,
// or arriving after stop is set, ends the transfer: returning 0 instead of total makes curl abort.
std::size_t onBody(char* bytes, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t total = size * count;
    long code = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
    if (code != 200 || (t->request->stop && t->request->stop->load())) {
        t->rejected = true;
        return 0;
    }
    for (std::size_t at = 0; at < total;) {
        // Hands the sink at most 65536 bytes per call; for example, 150000 bytes arrive as 65536,
        // 65536 and 18928. A sink that returns false aborts the transfer.
        const std::size_t piece = total - at < 65536 ? total - at : 65536;
        if (!(*t->sink)(bytes + at, piece)) {
            t->rejected = true;
            return 0;
        }
        at += piece;
    }
    return total;
}

// A nonzero return aborts the transfer. Because curl calls this even while no body arrives, the
// stop flag also ends a stalled transfer.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* t = static_cast<Transfer*>(user);
    return t->request->stop && t->request->stop->load() ? 1 : 0;
}

}  // namespace

bool httpsGet(const HttpsRequest& request, const ChunkSink& sink, long& status) {
    static std::once_flag started;
    // curl_global_init runs once per process, even when several threads call httpsGet at the same
    // time.
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    status = 0;
    // rfind with position 0 is a prefix test, so only https URLs get as far as curl.
    if (request.url.rfind("https://", 0) != 0) return false;
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    // The stack object outlives every callback, since the callbacks run only inside
    // curl_easy_perform.
    Transfer transfer{&sink, &request, curl};
    const std::string accept = "Accept: " + request.accept;
    curl_slist* headers = curl_slist_append(nullptr, accept.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // Redirects are limited to https as well, so a redirect cannot lead to plain http.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "ZT2-Online-updater/1");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // A transfer that runs below 1 byte per second for 30 seconds is aborted.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
        // A given CA file replaces the default trust store; clearing CAPATH leaves that file as
        // the only source.
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 65536L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Progress reporting must be switched on for onProgress to be called at all.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode result = curl_easy_perform(curl);
    // The code is read even after a failure, so the caller still sees, for example, a 404.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result == CURLE_OK && status == 200 && !transfer.rejected;
}

}  // namespace zt
