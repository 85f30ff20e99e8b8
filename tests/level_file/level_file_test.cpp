#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "render/level_file.h"
#include "tests/support/level_writer.h"

using namespace testsupport;

namespace {

std::string errorOf(const Bytes& file) {
    try {
        decodeLevelFile(file);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "ok";
}

Bytes patternPage(std::uint32_t seed) {
    Bytes page = levelPage(7, seed);
    std::mt19937 random(seed);
    for (std::size_t i = 16; i < page.size(); ++i) {
        // Mix of runs and noise so both token kinds appear.
        page[i] = (i / 300) % 2 ? static_cast<std::uint8_t>(random() & 3) : static_cast<std::uint8_t>(i / 7);
    }
    return page;
}

}  // namespace

TEST(LevelFile, CompressedPagesRoundTrip) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        const Bytes page = patternPage(seed);
        for (std::size_t decodedSize : {std::size_t{0}, std::size_t{1}, std::size_t{4000}, std::size_t{65536}}) {
            const Bytes chunk = compressedChunk(page, decodedSize, 5);
            const DecodedPage decoded = decompressPage(chunk);
            EXPECT_EQ(decoded.page, page);
            EXPECT_EQ(decoded.consumed, chunk.size());
        }
    }
}

TEST(LevelFile, EmptyFileHasNothing) {
    const LevelFile file = decodeLevelFile(Bytes{});
    EXPECT_EQ(file.pageCount, 0u);
    EXPECT_TRUE(file.entries.empty());
    EXPECT_TRUE(file.texturePages.empty());
}

TEST(LevelFile, PagesOfEveryKind) {
    Bytes texture = levelPage(1, 0x42);
    texture[600] = 9;
    const Bytes entries = entryPage({{0x10, 3, {{1, 2, 3}, {}}}, {0x10, 2, {{4}}}});
    const Bytes other = levelPage(5, 1);
    Bytes file = levelFile({texture, entries}, true);
    const Bytes raw = levelFile({other}, false);
    file.insert(file.end(), raw.begin(), raw.end());
    const LevelFile decoded = decodeLevelFile(file);
    EXPECT_EQ(decoded.pageCount, 3u);
    ASSERT_EQ(decoded.texturePages.size(), 1u);
    EXPECT_EQ(decoded.texturePages[0].id, 0x42u);
    EXPECT_EQ(decoded.texturePages[0].bytes, texture);
    ASSERT_EQ(decoded.entries.size(), 2u);  // repeated ids give two entries
    EXPECT_EQ(decoded.entries[0].id, 0x10u);
    EXPECT_EQ(decoded.entries[0].type, 3u);
    ASSERT_EQ(decoded.entries[0].items.size(), 2u);
    EXPECT_EQ(Bytes(decoded.entries[0].items[0].begin(), decoded.entries[0].items[0].end()), (Bytes{1, 2, 3}));
    EXPECT_TRUE(decoded.entries[0].items[1].empty());
    EXPECT_EQ(decoded.entries[1].items[0][0], 4);
}

TEST(LevelFile, EntryPageWithoutEntriesAddsNothing) {
    const LevelFile file = decodeLevelFile(levelFile({entryPage({})}));
    EXPECT_EQ(file.pageCount, 1u);
    EXPECT_TRUE(file.entries.empty());
}

TEST(LevelFile, CompressedChunkMayEndInsideItsPadding) {
    Bytes file = compressedChunk(levelPage(9, 0), 65536);
    ASSERT_LT(file.size() % 2048, 2040u);
    file.resize(file.size() + 3, 0);
    EXPECT_EQ(decodeLevelFile(file).pageCount, 1u);
}

TEST(LevelFile, TokenEdges) {
    // Literal "ab", distance 1 length 64 (code 7), control byte 0, then tail.
    Bytes chunk;
    put16(chunk, 0x1235);
    put16(chunk, 0);
    put32(chunk, 66);
    put32(chunk, 0);
    chunk.insert(chunk.end(), {2, 'a', 'b', 0, static_cast<std::uint8_t>(0x80 | (1 << 3 | 7) >> 8),
                               static_cast<std::uint8_t>(1 << 3 | 7)});
    chunk.insert(chunk.end(), 65536 - 66, 0x55);
    const DecodedPage decoded = decompressPage(chunk);
    EXPECT_EQ(decoded.page[0], 'a');
    for (int i = 1; i < 66; ++i) EXPECT_EQ(decoded.page[i], 'b') << i;
    EXPECT_EQ(decoded.page[66], 0x55);
    // A literal run past the decoded size shrinks the tail.
    Bytes over;
    put16(over, 0x1235);
    put16(over, 0);
    put32(over, 1);
    put32(over, 0);
    over.insert(over.end(), {3, 7, 8, 9});
    over.insert(over.end(), 65533, 1);
    EXPECT_EQ(decompressPage(over).page[2], 9);
    EXPECT_EQ(decompressPage(over).consumed, over.size());
}

TEST(LevelFile, EveryErrorText) {
    const Bytes raw = levelPage(9, 0);
    const auto withTail = [](Bytes head, std::size_t tail) {
        head.insert(head.end(), tail, 0);
        return head;
    };
    const auto header = [](std::uint32_t size, std::uint32_t skip, Bytes stream) {
        Bytes chunk;
        put16(chunk, 0x1235);
        put16(chunk, 0);
        put32(chunk, size);
        put32(chunk, skip);
        chunk.insert(chunk.end(), stream.begin(), stream.end());
        return chunk;
    };
    const auto entries = [](std::uint32_t count, std::vector<std::pair<std::size_t, std::uint32_t>> words) {
        Bytes page = levelPage(0, 0);
        set32(page, 8, count);
        for (auto [at, value] : words) set32(page, at, value);
        return levelFile({page}, false);
    };
    struct Case {
        const char* name;
        Bytes file;
        std::string text;
    };
    Bytes strayTen = raw;
    strayTen.insert(strayTen.end(), 10, 0);
    Bytes strayTwenty = raw;
    strayTwenty.insert(strayTwenty.end(), 20, 0);
    const std::vector<Case> cases = {
        {"trailing", strayTen, "trailing bytes after last chunk"},
        {"magic", strayTwenty, "bad chunk magic at offset 65536"},
        {"raw", Bytes(raw.begin(), raw.begin() + 70000 - 65536 + 100), "truncated raw chunk"},
        {"size", withTail(header(65537, 0, {}), 100), "compressed chunk decoded size too large"},
        {"ran", header(10, 0, {2, 1, 2, 0, 0}), "compressed chunk ran past end of file"},
        {"literal", header(10, 0, {9, 1, 2, 0, 0}), "literal run past end of file"},
        {"backref", header(10, 0, {1, 5, 0, 0, 0x80}), "truncated back-reference"},
        {"distance0", header(10, 0, {1, 5, 0x80, 0x00, 0, 0}), "invalid back-reference"},
        {"distance far", header(10, 0, {1, 5, 0x80, 0x10, 0, 0}), "invalid back-reference"},
        {"stream short", withTail(header(65536, 0, {1, 5}), 0), "trailing bytes after last chunk"},
        {"tail", header(1, 0, {1, 5, 0, 0, 0, 0}), "compressed chunk tail past end of file"},
        {"skip huge", withTail(header(1, 0xFFFFFFFF, {1, 5}), 65535), "compressed chunk tail past end of file"},
        {"count", entries(16321, {}), "implausible entry count"},
        {"bounds reversed", entries(1, {{16, 200}, {20, 100}}), "bad entry bounds"},
        {"bounds short", entries(1, {{16, 100}, {20, 115}}), "bad entry bounds"},
        {"bounds past", entries(1, {{16, 100}, {20, 65537}}), "bad entry bounds"},
        {"entry magic", entries(1, {{16, 100}, {20, 200}}), "bad entry magic"},
        {"items", entries(1, {{16, 100}, {20, 200}, {100, 0x0100FFFF}, {112, 0x40000000}}), "bad item list"},
        {"items wrap", entries(1, {{16, 100}, {20, 200}, {100, 0x0100FFFF}, {112, 0xFFFFFFFF}}), "bad item list"},
        {"item reversed", entries(1, {{16, 100}, {20, 200}, {100, 0x0100FFFF}, {112, 1}, {116, 30}, {120, 24}}),
         "bad item bounds"},
        {"item past", entries(1, {{16, 100}, {20, 200}, {100, 0x0100FFFF}, {112, 1}, {116, 24}, {120, 101}}),
         "bad item bounds"},
        {"item wrap", entries(1, {{16, 100}, {20, 200}, {100, 0x0100FFFF}, {112, 1}, {116, 24}, {120, 0xFFFFFF9C}}),
         "bad item bounds"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.file), "KPX: " + c.text) << c.name;
    try {
        decompressPage(Bytes{0x35, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "KPX: truncated compressed chunk header");
    }
    LevelFile file;
    EXPECT_THROW(parseEntryPage(LevelPage(100, 0), file), std::runtime_error);
    try {
        parseEntryPage(LevelPage(100, 0), file);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "KPX: page is not 64 KiB");
    }
}

TEST(LevelFile, OverflowFoundBeforeWriting) {
    // 65535 bytes of output, then a back-reference of 3 with decoded size 65536.
    Bytes chunk;
    put16(chunk, 0x1235);
    put16(chunk, 0);
    put32(chunk, 65536);
    put32(chunk, 0);
    chunk.insert(chunk.end(), {1, 7});
    for (int i = 0; i < 65534 / 64; ++i) chunk.insert(chunk.end(), {0x80, 0x0F});  // distance 1, length 64
    std::size_t produced = 1 + 65534 / 64 * 64;
    while (produced < 65535) {
        chunk.insert(chunk.end(), {1, 7});
        ++produced;
    }
    chunk.insert(chunk.end(), {0x80, 0x0F});
    EXPECT_EQ(errorOf(chunk), "KPX: decoded chunk overflow");
}

TEST(LevelFile, ItemsMayCoverTheEntryHeader) {
    // Item 0 starts at the entry's own magic; every item is a view of the kept page.
    Bytes page = entryPage({{1, 2, {Bytes(1000, 3), Bytes(4, 4)}}});
    set32(page, 24 + 16, 0);
    const LevelFile file = decodeLevelFile(levelFile({page}, false));
    ASSERT_EQ(file.entries.size(), 1u);
    const auto& item = file.entries[0].items[0];
    ASSERT_EQ(item.size(), 1000u + 28u);
    EXPECT_EQ(item[0], 0xFF);
    EXPECT_EQ(item.data(), file.entryPages[0]->data() + 24);
}

TEST(LevelFile, TruncatedAtEveryLength) {
    Bytes texture = levelPage(1, 3);
    texture[9000] = 77;
    const Bytes whole = levelFile({entryPage({{5, 3, {Bytes(100, 1)}}}), texture}, true);
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        const std::string result = errorOf(cut);
        EXPECT_TRUE(result == "ok" || result.rfind("KPX: ", 0) == 0) << length << " " << result;
    }
}

TEST(LevelFile, SeededMutationsNeverReadOutOfBounds) {
    const Bytes whole = levelFile({entryPage({{5, 3, {Bytes(100, 1), Bytes(8, 2)}}}), patternPage(5)}, true);
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        Bytes mutated = whole;
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i) {
            const std::size_t at = random() % std::min<std::size_t>(mutated.size(), 512 + random() % mutated.size());
            mutated[at] = static_cast<std::uint8_t>(random());
        }
        const std::string result = errorOf(mutated);
        EXPECT_TRUE(result == "ok" || result.rfind("KPX: ", 0) == 0) << round;
    }
}

TEST(LevelFile, EntryNames) {
    EXPECT_EQ(entryName(0), "0000.0");
    EXPECT_EQ(entryName(0x80000001u), "0000.0");  // bits 0 and 31 play no part
    EXPECT_EQ(entryName(63u << 25 | 1u << 19 | 10u << 13 | 36u << 7 | 62u << 1), "!1aA._");
}
