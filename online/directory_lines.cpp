// The lobby directory's texts: character filters, bodies and answer lines.
#include <chrono>
#include <climits>

#include "online/directory_client.h"

double directoryNow() {
    // The start point is fixed by the first call, so the first call returns about 0 and later
    // values count from it.
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The limit counts only characters that are kept: keepChars("a b!c", kNameChars, 3) gives "a b".
std::string keepChars(std::string_view text, std::string_view allowed, std::size_t limit) {
    std::string out;
    for (char c : text) {
        if (out.size() >= limit) break;
        if (allowed.find(c) != std::string_view::npos) out.push_back(c);
    }
    return out;
}

// "a,,b" gives {"a", "", "b"}, and a trailing separator gives a trailing empty piece.
std::vector<std::string> splitString(std::string_view text, char separator) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) {
            out.emplace_back(text.substr(from));
            return out;
        }
        out.emplace_back(text.substr(from, at - from));
        from = at + 1;
    }
}

// "  -42x" gives -42. Capping v at INT_MAX + 1 on each step keeps the long long from overflowing
// on long digit runs. "-2147483648" reaches 2147483648 and returns INT_MIN, while "99999999999"
// returns INT_MAX.
std::int32_t leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > INT_MAX) v = INT_MAX + 1LL;  // saturates below
    }
    if (negative) return v > INT_MAX ? INT_MIN : std::int32_t(-v);
    return v > INT_MAX ? INT_MAX : std::int32_t(v);
}

namespace {

// Nothing is escaped. The values that setMember and requestJoin pass on come through keepChars,
// whose allowed sets hold no quote or backslash.
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// The version "4" written here is the same as the one in the worker's rooms query.
std::string memberBody(const DirectoryMember& m, char region) {
    return "{\"kind\":\"member\",\"room\":" + quoted(m.room) + ",\"uid\":" + std::to_string(m.uid) +
           ",\"name\":" + quoted(m.name) + ",\"port\":" + std::to_string(m.port) + ",\"ip\":" + quoted(m.ip) +
           ",\"version\":\"4\",\"region\":\"" + region + "\",\"locked\":" + (m.locked ? "true" : "false") +
           ",\"rendezvous\":" + quoted(m.rendezvous) + "}";
}

std::string joinBody(const std::string& room, std::uint16_t port, const std::string& ip, char region) {
    return "{\"room\":" + quoted(room) + ",\"port\":" + std::to_string(port) + ",\"ip\":" + quoted(ip) +
           ",\"version\":\"4\",\"region\":\"" + region + "\"}";
}

std::string leaveBody(const DirectoryMember& m, char region) {
    return "{\"room\":" + quoted(m.room) + ",\"port\":" + std::to_string(m.port) + ",\"ip\":" + quoted(m.ip) +
           ",\"region\":\"" + region + "\"}";
}

namespace {

void addUnique(std::vector<Endpoint>& list, const Endpoint& e) {
    for (const Endpoint& x : list)
        if (x == e) return;
    // The search is linear, which stays cheap because the list is capped at kDirectoryListLimit
    // (64) entries.
    if (list.size() < kDirectoryListLimit) list.push_back(e);
}

}  // namespace

DirectoryLines readDirectoryLines(const std::string& body, bool cut) {
    DirectoryLines out;
    std::string_view text(body);
    // A cut body keeps everything through its last newline, so an unfinished line is dropped. A
    // cut body with no newline gives nothing.
    if (cut) {
        const std::size_t last = text.rfind('\n');
        text = last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
    }
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(from, end - from);
        // A last line without a newline leaves `from` past the end, which ends the loop.
        from = end + 1;
        if (line.empty()) continue;
        // splitString always returns at least one piece, so reading f[0] is in range.
        const std::vector<std::string> f = splitString(line, '\t');
        Endpoint e;
        // "J" endpoints are deduplicated, while "E" endpoints are only capped.
        if (f[0] == "J" && f.size() >= 2) {
            if (parseEndpoint(f[1], e)) addUnique(out.joiners, e);
        } else if (f[0] == "E" && f.size() >= 2) {
            if (parseEndpoint(f[1], e) && out.endpoints.size() < kDirectoryListLimit) out.endpoints.push_back(e);
        } else if (f[0] == "R" && f.size() >= 6) {
            DirectoryRoom r;
            r.name = f[1];
            r.players = leadingNumber(f[2]);
            for (const std::string& m : splitString(f[3], ','))
                if (parseEndpoint(m, e) && r.members.size() < kDirectoryListLimit) r.members.push_back(e);
            r.rendezvous = f[5];
            r.locked = f.size() >= 7 && f[6] == "1";
            out.rooms.push_back(std::move(r));
        } else if (f[0] == "S" && f.size() >= 5) {
            // A server line whose endpoint does not parse is skipped. The endpoint's text, f[3],
            // is also kept as given.
            if (!parseEndpoint(f[3], e)) continue;
            out.servers.push_back(DirectoryServer{f[1], leadingNumber(f[2]), e, f[3]});
        }
    }
    return out;
}
