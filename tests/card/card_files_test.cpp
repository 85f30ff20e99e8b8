// Card files: creation and block chains, handles, reads and writes, search, erase, and
// directories that a game (or a damaged card file) may have left in any state.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "tests/card/card_test_support.h"

namespace {

using psx::CardFileInfo;
using psx::MemoryCard;
using namespace cardtest;

// The link sits little-endian in bytes 8 and 9 of the directory frame.
void setLink(MemoryCard& card, i32 index, u16 next) {
    card.frame(static_cast<u32>(index))[8] = static_cast<u8>(next);
    card.frame(static_cast<u32>(index))[9] = static_cast<u8>(next >> 8);
}

// The size sits little-endian in bytes 4 to 7 of the directory frame.
void setSize(MemoryCard& card, i32 index, u32 size) {
    for (u32 i = 0; i < 4; ++i) card.frame(static_cast<u32>(index))[4 + i] = static_cast<u8>(size >> (8 * i));
}

// This is frame 0 plus directory entries 1 to 15, each 128 bytes.
std::vector<u8> directory(const MemoryCard& card) { return {card.image.begin(), card.image.begin() + 16 * 128}; }

// Creates a file of `blocks` blocks and closes it; returns its first directory index.
i32 create(MemoryCard& card, const std::string& name, u32 blocks) {
    // The block count goes in the upper 16 bits. The low bits 0x202 include 0x200, the create bit,
    // as the refusal cases show.
    const i32 handle = card.open(name, (blocks << 16) | 0x202);
    EXPECT_GE(handle, 0) << name;
    card.close(handle);
    // findFile returns 0 when the name was not created.
    return card.findFile(name);
}

TEST(CardFiles, CreateThreeBlockFile) {
    MemoryCard card;
    std::fill(card.image.begin() + 8192, card.image.begin() + 4 * 8192, u8{0xEE});  // old data in blocks 1-3
    // 0x30202 asks for 3 blocks with create and write.
    const i32 handle = card.open("SAVE1", 0x30202);
    ASSERT_EQ(handle, 0);
    EXPECT_TRUE(card.handles[0].writable);
    EXPECT_EQ(card.handles[0].first, 1);
    EXPECT_EQ(card.handles[0].size, 24576u);

    // The first block's entry is 0x51, a middle one 0x52 and the last 0x53, and entry 4 stays free
    // at 0xA0. A stored link is the next entry's index minus one (entry 1 links 1, meaning entry
    // 2), and 0xFFFF ends the chain. Only the first entry carries the size.
    EXPECT_EQ(state(card, 1), 0x51);
    EXPECT_EQ(word(card, 1, 4), 24576u);
    EXPECT_EQ(link(card, 1), 1);
    EXPECT_EQ(std::memcmp(card.frame(1) + 10, "SAVE1\0", 6), 0);
    EXPECT_EQ(state(card, 2), 0x52);
    EXPECT_EQ(word(card, 2, 4), 0u);
    EXPECT_EQ(link(card, 2), 2);
    EXPECT_EQ(state(card, 3), 0x53);
    EXPECT_EQ(link(card, 3), 0xFFFF);
    EXPECT_EQ(state(card, 4), 0xA0);
    for (u32 f = 1; f <= 3; ++f) EXPECT_TRUE(checksumOk(card, f)) << f;
    // Creation zeroes the new blocks, wiping the 0xEE filled in above.
    for (u32 i = 8192; i < 4 * 8192; ++i) ASSERT_EQ(card.image[i], 0) << i;
    EXPECT_EQ(card.blockChain(1), (std::vector<i32>{1, 2, 3}));
    EXPECT_EQ(card.findFile("SAVE1"), 1);
}

TEST(CardFiles, CreateRefusals) {
    struct Case {
        const char* name;
        u32 flags;
    };
    MemoryCard card;
    // 14 of the 15 blocks are used, leaving exactly one free.
    create(card, "FULL", 14);  // one free block left
    const std::vector<u8> before = directory(card);
    // Each refused open returns -1 and leaves the directory byte-for-byte unchanged.
    for (const Case c : {Case{"NEW", 0x10002},              // no create bit
                         Case{"NEW", 0x00202},              // no blocks
                         Case{"NEW", 0x20202},              // more blocks than are free
                         Case{"NEW", 0xFFFF0202},           // far more
                         Case{"ABCDEFGHIJKLMNOPQRSTU", 0x10202}}) {  // 21 characters
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
        EXPECT_EQ(card.open(c.name, c.flags), -1);
        EXPECT_EQ(directory(card), before);
    }
    // The free block is directory index 15.
    EXPECT_GE(card.open("LAST", 0x10202), 0);  // the last free block is still there
    EXPECT_EQ(card.findFile("LAST"), 15);
}

TEST(CardFiles, TwentyCharacterName) {
    MemoryCard card;
    const std::string name = "ABCDEFGHIJKLMNOPQRST";
    // Twenty characters fill the name field exactly; the 21-character name is refused above.
    const i32 index = create(card, name, 1);
    ASSERT_EQ(index, 1);
    EXPECT_EQ(std::memcmp(card.frame(1) + 10, name.data(), 20), 0);
    EXPECT_EQ(card.findFile(name), 1);
    // Names must match in full, so a 19-character prefix is not found.
    EXPECT_EQ(card.findFile(name.substr(0, 19)), 0);
    CardFileInfo info;
    ASSERT_EQ(card.firstFile("ABC*", info), 1);
    EXPECT_EQ(std::string(info.name), name);
    EXPECT_EQ(info.size, 8192u);
}

TEST(CardFiles, ExistingFileOpensAsStored) {
    MemoryCard card;
    create(card, "SAVE1", 2);
    const std::vector<u8> before = directory(card);
    // 0x1 opens read-only, so writes through this handle return -1 while reads work.
    const i32 readOnly = card.open("SAVE1", 0x1);
    ASSERT_GE(readOnly, 0);
    EXPECT_FALSE(card.handles[static_cast<std::size_t>(readOnly)].writable);
    const u8 byte = 1;
    EXPECT_EQ(card.write(readOnly, &byte, 1), -1);
    u8 back = 0xFF;
    EXPECT_EQ(card.read(readOnly, &back, 1), 1);
    // Create bit and block count are ignored for an existing file.
    const i32 writable = card.open("SAVE1", 0x50202);
    ASSERT_GE(writable, 0);
    EXPECT_EQ(card.handles[static_cast<std::size_t>(writable)].size, 16384u);
    EXPECT_EQ(card.write(writable, &byte, 1), 1);
    // Writing file data leaves every directory frame as it was.
    EXPECT_EQ(directory(card), before);
}

TEST(CardFiles, ReadAndWriteStayInsideTheFile) {
    MemoryCard card;
    create(card, "ONE", 1);
    create(card, "TWO", 2);  // blocks 2 and 3

    const i32 one = card.open("ONE", 0x1);
    std::vector<u8> buffer(10000, 0xCC);
    // The read is capped at the 8192-byte file. Bytes past it stay 0xCC, and the handle's position
    // now sits at the end.
    EXPECT_EQ(card.read(one, buffer.data(), 10000), 8192);
    EXPECT_EQ(buffer[8192], 0xCC);
    EXPECT_EQ(card.read(one, buffer.data(), 10000), 0);

    // A write across the block boundary lands in both blocks and stops at the file's end.
    const i32 two = card.open("TWO", 0x2);
    const std::vector<u8> data = patterned(20000, 7);
    EXPECT_EQ(card.write(two, data.data(), 5000), 5000);
    // The second write asks for 15000 bytes but only 16384 - 5000 = 11384 remain.
    EXPECT_EQ(card.write(two, data.data() + 5000, 20000 - 5000), 16384 - 5000);
    EXPECT_EQ(card.write(two, data.data(), 1), 0);
    // TWO's blocks are 2 and 3, which lie back to back in the image from offset 2 × 8192.
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 16384, card.image.begin() + 2 * 8192));
    EXPECT_EQ(card.image[4 * 8192], 0);  // the next block is untouched
    EXPECT_EQ(word(card, 2, 4), 16384u);

    // A fresh handle starts at position 0 even though another handle on TWO is at the end.
    const i32 again = card.open("TWO", 0x1);
    std::vector<u8> back(16384);
    EXPECT_EQ(card.read(again, back.data(), 100), 100);
    EXPECT_EQ(card.read(again, back.data() + 100, 16384), 16384 - 100);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin()));
}

TEST(CardFiles, Handles) {
    MemoryCard card;
    create(card, "SAVE1", 1);
    // There are 16 slots, and the same file may be open in all of them at once.
    for (i32 slot = 0; slot < 16; ++slot) EXPECT_EQ(card.open("SAVE1", 0x1), slot);
    EXPECT_EQ(card.open("SAVE1", 0x1), -1);
    EXPECT_EQ(card.close(5), 5);
    // The lowest closed slot is taken first.
    EXPECT_EQ(card.open("SAVE1", 0x1), 5);  // the lowest closed slot

    u8 byte = 0;
    // Out-of-range handles fail on every call without indexing the slot array.
    for (i32 bad : {-1, 16, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(card.read(bad, &byte, 1), -1);
        EXPECT_EQ(card.write(bad, &byte, 1), -1);
        EXPECT_EQ(card.close(bad), -1);
    }
    EXPECT_EQ(card.close(3), 3);
    // Closing an already closed slot fails.
    EXPECT_EQ(card.close(3), -1);
    EXPECT_EQ(card.read(3, &byte, 1), -1);

    // Clearing the 'M' at byte 0 makes the card unformatted, and open then refuses.
    card.image[0] = 0;  // unformatted
    EXPECT_EQ(card.open("SAVE1", 0x1), -1);
}

TEST(CardFiles, WildcardSearch) {
    MemoryCard card;
    // BAXYZ1 also holds index 2, so the search can report only indices 1, 3, 4 and 5.
    create(card, "BAXYZ1", 2);  // index 1
    create(card, "BB", 1);      // index 3
    create(card, "B", 1);       // index 4
    create(card, "", 1);        // index 5
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    };
    // '?' matches exactly one character and '*' matches the rest, ending the comparison. Without
    // '*' the whole name must match, case counts, and an empty pattern matches only the empty
    // name.
    const std::vector<Case> cases = {
        {"BA*", {"BAXYZ1"}},
        {"B?", {"BB"}},
        {"B", {"B"}},
        {"?", {"B"}},
        {"B*", {"BAXYZ1", "BB", "B"}},
        {"*", {"BAXYZ1", "BB", "B", ""}},
        {"BA*Q", {"BAXYZ1"}},  // '*' ends the comparison
        {"B?XYZ?", {"BAXYZ1"}},
        {"BAXYZ1?", {}},
        {"BB?", {}},
        {"b*", {}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::vector<std::string> found;
        CardFileInfo info;
        // Only first blocks are reported, never index 2, the continuation block of BAXYZ1.
        for (i32 index = card.firstFile(c.pattern, info); index != 0; index = card.nextFile(info)) {
            EXPECT_EQ(info.index, index);
            EXPECT_EQ(info.size, word(card, index, 4));
            found.emplace_back(info.name);
            // This guard stops the loop if nextFile never returns 0.
            ASSERT_LE(found.size(), 15u);
        }
        EXPECT_EQ(found, c.names);
        // An exhausted search parks searchIndex at 15, and further calls keep returning 0.
        EXPECT_EQ(card.searchIndex, 15);
        EXPECT_EQ(card.nextFile(info), 0);
        EXPECT_EQ(card.nextFile(info), 0);
    }
}

TEST(CardFiles, SearchStateFromOutside) {
    // searchIndex and the pattern are restored from save states: any value is handled.
    MemoryCard card;
    create(card, "A", 1);
    create(card, "B", 1);
    CardFileInfo info;
    card.searchPattern = "*";
    // The search continues after searchIndex. Negative values act as before index 1, start 1 moves
    // on to B at index 2, and starts of 2 or more find nothing.
    for (const auto& [start, expected] : std::vector<std::pair<i32, i32>>{
             {INT_MIN, 1}, {-5, 1}, {0, 1}, {1, 2}, {2, 0}, {15, 0}, {16, 0}, {INT_MAX, 0}}) {
        SCOPED_TRACE(start);
        card.searchIndex = start;
        EXPECT_EQ(card.nextFile(info), expected);
    }
}

TEST(CardFiles, EraseFreesBlocksForReuse) {
    TempFolder tmp;
    MemoryCard card;
    card.path = tmp.str("memcard0.mcr");
    // load fails on the missing file, but the path stays set, so erase below writes the file.
    ASSERT_FALSE(card.load());
    create(card, "SAVE1", 3);
    create(card, "KEEP", 1);
    EXPECT_TRUE(card.erase("SAVE1"));
    // Erase turns states 0x51 to 0x53 into 0xA1 to 0xA3 and rewrites each frame's checksum.
    EXPECT_EQ(state(card, 1), 0xA1);
    EXPECT_EQ(state(card, 2), 0xA2);
    EXPECT_EQ(state(card, 3), 0xA3);
    EXPECT_EQ(word(card, 1, 4), 24576u);  // size, link and name stay
    EXPECT_EQ(link(card, 1), 1);
    EXPECT_EQ(std::memcmp(card.frame(1) + 10, "SAVE1", 5), 0);
    for (u32 f = 1; f <= 3; ++f) EXPECT_TRUE(checksumOk(card, f)) << f;
    EXPECT_EQ(card.findFile("SAVE1"), 0);
    EXPECT_EQ(readFile(card.path), card.image);  // erase writes the card file
    EXPECT_FALSE(card.erase("SAVE1"));

    // The freed blocks 1 to 3 are reused first, and block 4 is skipped because KEEP holds it.
    EXPECT_EQ(create(card, "NEW", 4), 1);
    EXPECT_EQ(card.blockChain(1), (std::vector<i32>{1, 2, 3, 5}));
    EXPECT_EQ(card.findFile("KEEP"), 4);
}

TEST(CardFiles, DamagedChainsEnd) {
    struct Case {
        const char* name;
        std::vector<std::pair<i32, u16>> links;  // directory index, stored next
        std::vector<i32> chain;
    };
    // A stored link of 0 points back to index 1, and 1 points to index 2. The chain is cut at 15
    // entries, and a link of 15 (index 16) or more ends it at once.
    const std::vector<Case> cases = {
        {"self loop", {{1, 0}}, std::vector<i32>(15, 1)},
        {"two-block loop", {{1, 1}, {2, 0}}, {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1}},
        {"link past the directory", {{1, 15}}, {1}},
        {"link 0x8000", {{1, 0x8000}}, {1}},
        {"link 0xFFFE", {{1, 0xFFFE}}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryCard card;
        card.frame(1)[0] = 0x51;
        std::memcpy(card.frame(1) + 10, "LOOP", 4);
        // The size is set to the maximum, so only the chain bounds reads and writes.
        setSize(card, 1, 0xFFFFFFFF);
        for (const auto& [index, next] : c.links) setLink(card, index, next);
        EXPECT_EQ(card.blockChain(1), c.chain);

        // Reading and writing are bounded by the chain; erase ends.
        const i32 handle = card.open("LOOP", 0x3);
        ASSERT_GE(handle, 0);
        std::vector<u8> buffer(16 * 8192);
        // The amount transferred is the chain length times 8192. For the self loop that is 15 ×
        // 8192, with block 1 re-read each time.
        EXPECT_EQ(card.read(handle, buffer.data(), static_cast<u32>(buffer.size())),
                  static_cast<i32>(c.chain.size() * 8192));
        // The read advanced the position, so it is rewound before the write.
        card.handles[static_cast<std::size_t>(handle)].position = 0;
        EXPECT_EQ(card.write(handle, buffer.data(), static_cast<u32>(buffer.size())),
                  static_cast<i32>(c.chain.size() * 8192));
        EXPECT_TRUE(card.erase("LOOP"));
        EXPECT_EQ(state(card, 1), 0xA1);
    }
    MemoryCard card;
    // A first index outside 1 to 15 gives an empty chain.
    for (i32 first : {INT_MIN, -1, 0, 16, 1000, INT_MAX}) EXPECT_TRUE(card.blockChain(first).empty()) << first;
}

TEST(CardFiles, HandleFieldsFromOutside) {
    // Handle slots are restored from save states: no field value reaches outside the image.
    struct Case {
        i32 first;
        u32 position;
        u32 size;
        i32 expected;
    };
    MemoryCard card;
    create(card, "SAVE1", 1);
    u8 buffer[64];
    // Indices 99 and -7 transfer nothing, and so does a position far past the block. At 8000 and
    // 8190 the one-block chain leaves 192 and 2 bytes, so 64 and 2 bytes move. Position 50 is past
    // size 40, so nothing moves.
    for (const Case c : {Case{99, 0, 0xFFFFFFFF, 0}, Case{-7, 0, 100, 0}, Case{1, 0xFFFFFFF0, 0xFFFFFFFF, 0},
                         Case{1, 8000, 0xFFFFFFFF, 64}, Case{1, 8190, 0xFFFFFFFF, 2}, Case{1, 50, 40, 0}}) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.position));
        card.handles[7] = psx::CardFileHandle{1, c.first, c.position, c.size, 1};
        EXPECT_EQ(card.read(7, buffer, sizeof buffer), c.expected);
        // The read moved the position, so it is reset before the matching write.
        card.handles[7].position = c.position;
        EXPECT_EQ(card.write(7, buffer, sizeof buffer), c.expected);
    }
}

}  // namespace
