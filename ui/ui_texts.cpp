// Clock texts, level names and the date.
#include "ui/ui_texts.h"

#include <cmath>
#include <cstdio>

#include "platform/system_info.h"

std::string formatClock(double seconds) {
    const double clamped = seconds > 0.0 ? seconds : 0.0;
    // Rounds to the nearest tenth, so 59.96 s becomes 600 tenths and prints as "0:60.0"? No:
    // 600/600 = 1 minute, (60)%60 = 0, giving "1:00.0".
    const double scaled = std::floor(clamped * 10.0 + 0.5);
    // Far beyond any run; keeps the conversion defined.
    const long long tenths = scaled < 9.0e15 ? static_cast<long long>(scaled) : 9000000000000000LL;
    char text[64];
    // The hour test uses the rounded value, so 3599.95 s becomes 36000 tenths, which is 3600 s,
    // and prints as "1:00:00".
    if (tenths / 10 < 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, (tenths / 10) % 60, tenths % 10);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", tenths / 36000, (tenths / 600) % 60, (tenths / 10) % 60);
    }
    return text;
}

std::string levelName(int level) {
    switch (level) {
    case 0x02:
        return "HUB ROOM";
    case 0x0E:
        return "ICE RUN";
    case 0x18:
        return "GLEN SPRINT";
    case 0x1E:
        return "MOSSY HOLLOW";
    default:
        break;
    }
    char text[16];
    // Masking keeps only the low byte, so 0x1FF and -1 both print as "LEVEL FF".
    std::snprintf(text, sizeof text, "LEVEL %02X", static_cast<unsigned>(level) & 0xFFu);
    return text;
}

std::string todayText() {
    int year = 0, month = 0, day = 0;
    // An empty string when the local date cannot be read.
    if (!zt::localDate(year, month, day)) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}
