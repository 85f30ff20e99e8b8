// The server's event lines and the summary of those left out.
#include "server/event_lines.h"

#include <string>

namespace {

// Singular and plural of what the summary counts, in event order.
constexpr const char* kNouns[kServerEventKinds][2] = {
    {"room opened", "rooms opened"}, {"join", "joins"}, {"goodbye", "goodbyes"},
    {"time-out", "time-outs"},       {"room closed", "rooms closed"},
};

}  // namespace

bool EventLines::take(ServerEvent kind, double now) {
    Kind& k = kinds_[std::size_t(kind)];
    if (now - k.windowStart >= 1.0 || now < k.windowStart) {
        k.windowStart = now;
        k.printed = 0;
    }
    if (k.printed < kLinesPerSecond) {
        ++k.printed;
        return true;
    }
    if (!leftOut_) {
        leftOut_ = true;
        firstLeftOut_ = now;
    }
    ++k.leftOut;
    return false;
}

void EventLines::print(double now, const char* text) {
    std::fprintf(log_.out, "[%8.1f] %s\n", now, text);
    std::fflush(log_.out);
}

void EventLines::summarise(double now) {
    if (!leftOut_ || now - firstLeftOut_ < kSummarySeconds) return;
    leftOut_ = false;
    // "... 5 more rooms opened, 14203 joins and 13998 time-outs in the last 10 s"
    std::string text = "...";
    std::size_t listed = 0, remaining = 0;
    for (const Kind& k : kinds_) remaining += k.leftOut != 0;
    for (std::size_t i = 0; i < kinds_.size(); ++i) {
        const std::uint64_t n = kinds_[i].leftOut;
        if (n == 0) continue;
        text += listed == 0 ? " " : (listed + 1 == remaining ? " and " : ", ");
        text += std::to_string(n);
        if (listed == 0) text += " more";
        text += std::string(" ") + kNouns[i][n == 1 ? 0 : 1];
        ++listed;
        kinds_[i].leftOut = 0;
    }
    text += " in the last 10 s";
    print(now, text.c_str());
}
