// Reading props files: the line forms, their limits and the messages.
#include <gtest/gtest.h>

#include <string>

#include "render/props_file.h"

namespace {

// Expected crate, box and message counts for one line read alone.
struct LineCase {
    const char* text;
    size_t crates;
    size_t boxes;
    size_t messages;
};

// crate takes a hex level, x y z and a subtype 0..63; wall takes an axis word, two counts and a
// subtype list; box takes level x z bottom with optional scale, speed and model; a crate with
// extra words is kept with a message.
TEST(PropsFile, LineFormsAndLimits) {
    const LineCase cases[] = {
        {"crate 1e 45024 -13 172400 2", 1, 0, 0},
        {"crate 1e 45024 -13 172400 64", 0, 0, 1},
        {"crate 1e 45024 -13 172400 -1", 0, 0, 1},
        {"crate 1e 45024 -13 172400 2 # a crate", 1, 0, 0},
        {"# crate 1e 45024 -13 172400 2", 0, 0, 0},
        {"crate 1e 45024 -13 172400", 0, 0, 1},
        {"crate 1e 45024 -13 172400 2 extra", 1, 0, 1},
        {"crate zz 45024 -13 172400 2", 0, 0, 1},
        {"crate 1e nan -13 172400 2", 0, 0, 1},
        {"crate 1e inf -13 172400 2", 0, 0, 1},
        {"crate 1e 1e40 -13 172400 2", 0, 0, 1},
        {"crate 1e 9000000 -13 172400 2", 0, 0, 1},
        {"crate 1e 0x1p4 -0X.8p1 +172400 2", 1, 0, 0},
        {"crate 1e 0x-1 -13 172400 2", 0, 0, 1},
        {"crate 1e 1.5.5 -13 172400 2", 0, 0, 1},
        {"crate 1e 45024 -13 172400 99999999999", 0, 0, 1},
        {"wall 1e 0 0 0 x 3 2 5,7", 6, 0, 0},
        {"wall 1e 0 0 0 x 0 2 5,7", 0, 0, 1},
        {"wall 1e 0 0 0 x 64 65 5", 0, 0, 1},
        {"wall 1e 0 0 0 x 64 64 5", 4096, 0, 0},
        {"wall 1e 0 0 0 x 2 2 5,a", 0, 0, 1},
        {"wall 1e 0 0 0 x 2 2", 0, 0, 1},
        {"wall 1e 0 0 0 xyz 2 2 1", 4, 0, 0},
        {"wall 1e 0 0 0 xaxis 2 2 1", 0, 0, 1},
        {"box 2 1166 471 112.5", 0, 1, 0},
        {"box 2 1166 471", 0, 0, 1},
        {"box 2 1166 471 112.5 0.05", 0, 0, 1},
        {"box 2 1166 471 112.5 nan", 0, 0, 1},
        {"box 2 1166 471 112.5 1 2e6 Bp10 more", 0, 1, 1},
        {"box 2 1166 471 112.5 1 2e6 ABCDEFGHIJKLMNOPQ", 0, 0, 1},
        {"box 2 1166 471 112.5 big", 0, 1, 1},
        {"box 2 1166 471 112.5 2 fast Bp10", 0, 1, 1},
        {"box 2 1166 471 112.5 0.05 fast", 0, 0, 1},
        {"box 2 1166 471 112.5 2 inf", 0, 0, 1},
        {"barrel 2 1 2 3", 0, 0, 1},
        {"   \t ", 0, 0, 0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Each line is read as a whole props text, so counts cover only that line.
        PropsFileContents r = readPropsText(c.text);
        EXPECT_EQ(r.crates.size(), c.crates);
        EXPECT_EQ(r.boxes.size(), c.boxes);
        EXPECT_EQ(r.messages.size(), c.messages);
    }
}

TEST(PropsFile, CrateFields) {
    // Only the low byte of the level is kept, 11E giving 0x1E, and the trailing \r is accepted.
    PropsFileContents r = readPropsText("crate 11E 45024 -13 172400.5 2\r\n");
    ASSERT_EQ(r.crates.size(), 1u);
    EXPECT_EQ(r.crates[0].level, 0x1E);
    EXPECT_FLOAT_EQ(r.crates[0].x, 45024);
    EXPECT_FLOAT_EQ(r.crates[0].y, -13);
    EXPECT_FLOAT_EQ(r.crates[0].z, 172400.5f);
    EXPECT_EQ(r.crates[0].subtype, 2);
    EXPECT_EQ(r.crates[0].object, 0u);
    EXPECT_FALSE(r.crates[0].gone);
    EXPECT_TRUE(r.messages.empty());
    // Hex floats and a leading + are read as numbers: 0x1p4 is 16, -0X.8p1 is -1.
    r = readPropsText("crate 1e 0x1p4 -0X.8p1 +5e1 2");
    ASSERT_EQ(r.crates.size(), 1u);
    EXPECT_FLOAT_EQ(r.crates[0].x, 16);
    EXPECT_FLOAT_EQ(r.crates[0].y, -1);
    EXPECT_FLOAT_EQ(r.crates[0].z, 50);
}

TEST(PropsFile, LongHexKeepsLowByte) {
    // 123456789ABCDEF1E keeps 0x1E; -1 keeps 0xFF.
    PropsFileContents r = readPropsText("crate 123456789ABCDEF1E 0 0 0 1\ncrate -1 0 0 0 1\n");
    ASSERT_EQ(r.crates.size(), 2u);
    EXPECT_EQ(r.crates[0].level, 0x1E);
    EXPECT_EQ(r.crates[1].level, 0xFF);
}

TEST(PropsFile, WallsSpreadAlongTheirAxis) {
    // The first wall is 3 by 2 with a 400 step; the second, axis X, 2 by 1, has its second crate
    // at z 400.
    PropsFileContents r = readPropsText("wall 1e 0 0 0 x 3 2 5,7\nwall 1e 0 0 0 X 2 1 ,9,\n");
    ASSERT_EQ(r.crates.size(), 8u);
    const float xs[] = {0, 400, 800, 0, 400, 800};
    const float ys[] = {0, 0, 0, 400, 400, 400};
    // The subtype list repeats over the wall's crates in order.
    const i32 subtypes[] = {5, 7, 5, 7, 5, 7};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(r.crates[i].x, xs[i]);
        EXPECT_FLOAT_EQ(r.crates[i].y, ys[i]);
        EXPECT_FLOAT_EQ(r.crates[i].z, 0);
        EXPECT_EQ(r.crates[i].subtype, subtypes[i]);
    }
    EXPECT_FLOAT_EQ(r.crates[7].x, 0);
    EXPECT_FLOAT_EQ(r.crates[7].z, 400);
    EXPECT_EQ(r.crates[6].subtype, 0);  // the empty first piece
    EXPECT_EQ(r.crates[7].subtype, 9);
}

TEST(PropsFile, BoxDefaultsAndClamps) {
    PropsFileContents r = readPropsText(
        "box 2 1166 471 112.5\nbox 2 0 0 0 2 5000000 Qq7\nbox 2 0 0 0 1 10\nbox 2 0 0 0 1.5 fast Qq7\n");
    ASSERT_EQ(r.boxes.size(), 4u);
    EXPECT_EQ(r.boxes[0].level, 2);
    EXPECT_FLOAT_EQ(r.boxes[0].x, 1166);
    EXPECT_FLOAT_EQ(r.boxes[0].z, 471);
    EXPECT_FLOAT_EQ(r.boxes[0].bottom, 112.5f);
    EXPECT_FLOAT_EQ(r.boxes[0].scale, 1);
    EXPECT_EQ(r.boxes[0].bounceSpeed, 1200000);
    EXPECT_EQ(r.boxes[0].modelName, "Bp10");
    // 5000000 is held to 3000000 and 10 raised to 100000.
    EXPECT_EQ(r.boxes[1].bounceSpeed, 3000000);
    EXPECT_FLOAT_EQ(r.boxes[1].scale, 2);
    EXPECT_EQ(r.boxes[1].modelName, "Qq7");
    EXPECT_EQ(r.boxes[2].bounceSpeed, 100000);
    // The numbers end at a word that is none: the scale is kept, the rest take their defaults.
    EXPECT_FLOAT_EQ(r.boxes[3].scale, 1.5f);
    EXPECT_EQ(r.boxes[3].bounceSpeed, 1200000);
    EXPECT_EQ(r.boxes[3].modelName, "Bp10");
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "props.txt:4: ignored after the fields: fast");
}

TEST(PropsFile, LongLinesStayOneLine) {
    std::string line = "# " + std::string(300, 'x') + " crate 1e 0 0 0 1";
    // 300 characters after # or after the last field stay part of their own line, so the next line
    // is still read.
    PropsFileContents r = readPropsText(line + "\nbox 2 1 2 3 1 1e6 Bp10 " + std::string(300, 'y') + "\n");
    EXPECT_TRUE(r.crates.empty());
    EXPECT_EQ(r.boxes.size(), 1u);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].rfind("props.txt:2: ", 0), 0u);
}

TEST(PropsFile, WallSubtypeListsUpTo127Characters) {
    std::string list = "1";
    while (list.size() < 127) list += ",1";
    EXPECT_EQ(readPropsText("wall 1e 0 0 0 x 2 2 " + list).crates.size(), 4u);
    // One more character makes 128 and the whole wall is refused.
    const PropsFileContents r = readPropsText("wall 1e 0 0 0 x 2 2 " + list + "1");
    EXPECT_TRUE(r.crates.empty());
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "props.txt:1: subtype list longer than 127 characters");
}

TEST(PropsFile, MessagesCarryLineNumbers) {
    PropsFileContents r = readPropsText("\n# comment\ncrate 1e 0 0 0 64\n\nbarrel\n");
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[0], "props.txt:3: subtype outside 0..63");
    EXPECT_EQ(r.messages[1], "props.txt:5: unknown word: barrel");
}

TEST(PropsFile, CrateCountIsLimited) {
    std::string text;
    // Sixteen 64-by-64 walls would be 65536 crates; the 16th is refused and the single crate after
    // it still fits.
    for (int i = 0; i < 16; ++i) text += "wall 1e 0 0 0 x 64 64 1\n";
    text += "crate 1e 0 0 0 1\n";
    PropsFileContents r = readPropsText(text);
    // 15 * 4096 + 1 = 61441.
    EXPECT_EQ(r.crates.size(), 15u * 4096 + 1);
    text = std::string();
    for (int i = 0; i < 15; ++i) text += "wall 1e 0 0 0 x 64 64 1\n";
    for (int i = 0; i < 4096; ++i) text += "crate 1e 0 0 0 1\n";
    r = readPropsText(text);
    EXPECT_EQ(r.crates.size(), kMaxCratePlacements);
    EXPECT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "props.txt:4111: too many crates (at most 65535)");
}

TEST(PropsFile, DefaultCrates) {
    auto list = defaultCratePlacements();
    ASSERT_EQ(list.size(), 24u);
    // The first default placement is 1400 left of 45024 and the last 1400 right.
    EXPECT_FLOAT_EQ(list[0].x, 45024 - 1400);
    EXPECT_FLOAT_EQ(list[0].y, -13);
    EXPECT_EQ(list[3].subtype, 18);
    EXPECT_FLOAT_EQ(list[23].x, 45024 + 1400);
    EXPECT_FLOAT_EQ(list[23].y, 787);
    EXPECT_EQ(list[23].subtype, 10);
    for (const auto& c : list) EXPECT_EQ(c.level, 0x1E);
}

}  // namespace
