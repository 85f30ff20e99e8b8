// Clock texts, level names, dates and player colours.
#include <gtest/gtest.h>

#include <regex>

#include "online/player_colour.h"
#include "ui/ui_texts.h"

namespace {

TEST(UiTexts, FormatClock) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Negative times show as zero; tenths round half up (0.05 gives 0:00.1); rounding can carry,
    // so 59.96 gives 1:00.0 and 3599.95 reaches the hour, where the format becomes h:mm:ss without
    // tenths.
    const Case cases[] = {
        {0.0, "0:00.0"},       {-3.0, "0:00.0"},     {65.25, "1:05.3"},     {3600.0, "1:00:00"},
        {59.96, "1:00.0"},     {0.04, "0:00.0"},     {0.05, "0:00.1"},      {83.42, "1:23.4"},
        {3599.94, "59:59.9"},  {3599.95, "1:00:00"}, {7384.0, "2:03:04"},   {1.001, "0:01.0"},
        {1e300, "250000000000:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatClock(c.seconds), c.text) << c.seconds;
}

TEST(UiTexts, LevelNames) {
    struct Case {
        int level;
        const char* name;
    };
    // Levels without a name show as "LEVEL" and two upper-case hex digits of the low byte, so
    // 0x102 gives "LEVEL 02".
    const Case cases[] = {{0x02, "HUB ROOM"},     {0x0E, "ICE RUN"},   {0x18, "GLEN SPRINT"},
                          {0x1E, "MOSSY HOLLOW"}, {0x3B, "LEVEL 3B"},  {0x00, "LEVEL 00"},
                          {0x102, "LEVEL 02"},    {255, "LEVEL FF"}};
    for (const Case& c : cases) EXPECT_EQ(levelName(c.level), c.name) << c.level;
}

TEST(UiTexts, TodayIsADate) {
    // Checks only the shape of the date, year, month 01 to 12 and day 01 to 31, not the day it is.
    EXPECT_TRUE(std::regex_match(todayText(), std::regex("[0-9]{4}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])")))
        << todayText();
}

TEST(UiTexts, PlayerColours) {
    struct Case {
        int slot;
        u32 colour;
    };
    // The five colours repeat by slot modulo 5 and negative slots wrap upward: -1 gives slot 4's
    // white, -5 and 255 give slot 0's colour.
    const Case cases[] = {{0, 0x60C0FF}, {1, 0x60E060}, {2, 0xF070E0}, {3, 0xF0E850}, {4, 0xF0F0F0},
                          {5, 0x60C0FF}, {9, 0xF0F0F0}, {-1, 0xF0F0F0}, {-5, 0x60C0FF}, {255, 0x60C0FF}};
    for (const Case& c : cases) EXPECT_EQ(playerColour(c.slot), c.colour) << c.slot;
}

}  // namespace
