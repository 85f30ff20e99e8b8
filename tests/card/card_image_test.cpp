// The card image and its card file: fresh layout, loading both file forms, and files
// that must survive failed loads and failed writes.
#include <gtest/gtest.h>

#include "tests/card/card_test_support.h"

namespace {

using psx::CardFileState;
using psx::MemoryCard;
using namespace cardtest;

TEST(CardImage, FreshCardLayout) {
    const MemoryCard card;
    ASSERT_EQ(card.image.size(), psx::kCardImageSize);
    EXPECT_TRUE(card.isFormatted());
    EXPECT_TRUE(card.newCard);
    EXPECT_EQ(card.frame(0)[0], 'M');
    EXPECT_EQ(card.frame(0)[1], 'C');
    // Byte 127 of each frame holds its checksum; here it is 'M' ^ 'C'.
    EXPECT_EQ(card.frame(0)[127], 'M' ^ 'C');
    for (i32 index = 1; index <= 15; ++index) {
        SCOPED_TRACE(index);
        const u8* entry = card.frame(static_cast<u32>(index));
        // A free entry has state 0xA0, link 0xFFFF and size 0, and its checksum byte is also 0xA0.
        EXPECT_EQ(entry[0], 0xA0);
        EXPECT_EQ(entry[8], 0xFF);
        EXPECT_EQ(entry[9], 0xFF);
        EXPECT_EQ(entry[127], 0xA0);
        EXPECT_EQ(word(card, index, 4), 0u);
    }
    for (u32 f = 16; f < 36; ++f) {
        SCOPED_TRACE(f);
        const u8* entry = card.frame(f);
        // Frames 16 to 35 start with 0xFFFFFFFF, have link 0xFFFF and checksum 0x00.
        EXPECT_EQ(word(card, static_cast<i32>(f), 0), 0xFFFFFFFFu);
        EXPECT_EQ(link(card, static_cast<i32>(f)), 0xFFFF);
        EXPECT_EQ(entry[4], 0);
        EXPECT_EQ(entry[10], 0);
        EXPECT_EQ(entry[127], 0x00);
    }
    for (u32 f = 0; f < 36; ++f) EXPECT_TRUE(checksumOk(card, f)) << f;
    // Frames 36 to 62 are 0xFF, and everything from frame 63 to the end of the image is zero.
    for (u32 i = 36 * 128; i < 63 * 128; ++i) ASSERT_EQ(card.image[i], 0xFF) << i;
    for (u32 i = 63 * 128; i < psx::kCardImageSize; ++i) ASSERT_EQ(card.image[i], 0) << i;
}

TEST(CardImage, FormatRestoresLayoutAndClosesHandles) {
    MemoryCard card;
    const std::vector<u8> fresh = card.image;
    // Creating a file opens handle 0 and writes the directory. The image is then scrambled, and
    // format must rebuild the fresh bytes and close the handle.
    ASSERT_EQ(card.open("SAVE1", 0x30202), 0);
    card.image = patterned(psx::kCardImageSize, 1);
    card.format();
    EXPECT_EQ(card.image, fresh);
    for (const auto& handle : card.handles) EXPECT_EQ(handle.open, 0);
}

TEST(CardFile, MissingFileIsCreatedAndReloads) {
    TempFolder tmp;
    MemoryCard card;
    card.path = tmp.str("memcard0.mcr");
    // A missing file fails the load, but save can still create it.
    EXPECT_FALSE(card.load());
    EXPECT_EQ(card.fileState, CardFileState::Missing);
    ASSERT_TRUE(card.save()) << card.fileError;
    EXPECT_EQ(readFile(card.path), card.image);
    EXPECT_FALSE(fs::exists(card.path + ".part"));

    ASSERT_GE(card.open("SAVE1", 0x10202), 0);
    const std::vector<u8> data = patterned(psx::kCardBlockSize, 2);
    ASSERT_EQ(card.write(0, data.data(), psx::kCardBlockSize), static_cast<i32>(psx::kCardBlockSize));
    ASSERT_EQ(card.close(0), 0);  // close writes the card file

    MemoryCard again;
    again.path = card.path;
    // A second card loading the same path must see exactly the bytes that close wrote.
    ASSERT_TRUE(again.load()) << again.fileError;
    EXPECT_EQ(again.fileState, CardFileState::Loaded);
    EXPECT_EQ(again.image, card.image);
    EXPECT_FALSE(fs::exists(card.path + ".part"));
}

TEST(CardFile, HeaderedFormLoadsAndIsWrittenBackRaw) {
    TempFolder tmp;
    const std::vector<u8> header = patterned(psx::kCardFileHeaderSize, 3);
    MemoryCard source;
    source.image = patterned(psx::kCardImageSize, 4);
    std::vector<u8> file = header;
    file.insert(file.end(), source.image.begin(), source.image.end());
    // 134976 - 131072 = 3904 header bytes come before the raw image.
    ASSERT_EQ(file.size(), 134976u);
    const std::string path = tmp.str("card.gme");
    writeFile(path, file);

    MemoryCard card;
    card.path = path;
    ASSERT_TRUE(card.load()) << card.fileError;
    EXPECT_EQ(card.image, source.image);
    ASSERT_TRUE(card.save()) << card.fileError;
    const std::vector<u8> written = readFile(path);
    // The save drops the header and writes only the 131072 image bytes.
    EXPECT_EQ(written.size(), 131072u);
    EXPECT_EQ(written, source.image);
}

// A file at the card path that is not a card image: load fails without touching the
// image, and nothing the card does afterwards writes over the file.
TEST(CardFile, UnusableFileIsNeverOverwritten) {
    struct Case {
        const char* name;
        std::size_t size;
    };
    // No size here is a raw image (131072) or a header plus image (134976); 3904 is the header
    // alone.
    for (const Case c : {Case{"empty", 0}, Case{"one byte short", 131071}, Case{"one byte long", 131073},
                         Case{"header only", 3904}}) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        const std::string path = tmp.str("memcard0.mcr");
        const std::vector<u8> original = patterned(c.size, 5);
        writeFile(path, original);

        MemoryCard card;
        card.path = path;
        const std::vector<u8> before = card.image;
        EXPECT_FALSE(card.load());
        EXPECT_EQ(card.fileState, CardFileState::Unusable);
        // The error message names the file's size.
        EXPECT_NE(card.fileError.find(std::to_string(c.size)), std::string::npos) << card.fileError;
        EXPECT_EQ(card.image, before);

        // The card keeps working in memory; close, erase and save leave the file alone.
        EXPECT_FALSE(card.save());
        const i32 handle = card.open("SAVE1", 0x10202);
        ASSERT_GE(handle, 0);
        EXPECT_EQ(card.close(handle), handle);
        EXPECT_TRUE(card.erase("SAVE1"));
        EXPECT_EQ(readFile(path), original);
        EXPECT_FALSE(fs::exists(path + ".part"));
    }
}

TEST(CardFile, DirectoryAtCardPathIsUnusable) {
    TempFolder tmp;
    const std::string path = tmp.str("memcard0.mcr");
    fs::create_directory(path);
    MemoryCard card;
    card.path = path;
    EXPECT_FALSE(card.load());
    EXPECT_EQ(card.fileState, CardFileState::Unusable);
    // A directory at the card path is Unusable, save refuses, and the directory is left in place.
    EXPECT_FALSE(card.save());
    EXPECT_TRUE(fs::is_directory(path));
}

TEST(CardFile, SuccessfulLoadAllowsSavingAgain) {
    TempFolder tmp;
    const std::string bad = tmp.str("bad.mcr");
    writeFile(bad, patterned(100, 6));
    MemoryCard card;
    card.path = bad;
    ASSERT_FALSE(card.load());

    const std::string good = tmp.str("good.mcr");
    writeFile(good, MemoryCard().image);
    card.path = good;
    // A good load clears the Unusable state, so save works again and the 100-byte file is
    // untouched.
    ASSERT_TRUE(card.load()) << card.fileError;
    EXPECT_TRUE(card.save()) << card.fileError;
    EXPECT_EQ(readFile(bad).size(), 100u);
}

TEST(CardFile, FailedWriteKeepsTheOldFile) {
    TempFolder tmp;
    const std::string path = tmp.str("memcard0.mcr");
    MemoryCard card;
    card.path = path;
    ASSERT_FALSE(card.load());
    ASSERT_TRUE(card.save());
    const std::vector<u8> original = readFile(path);

    // "<path>.part" cannot be created while a folder stands there.
    fs::create_directory(path + ".part");
    ASSERT_GE(card.open("SAVE1", 0x10202), 0);
    // close still returns the handle even though its file write fails.
    EXPECT_EQ(card.close(0), 0);
    EXPECT_FALSE(card.save());
    EXPECT_FALSE(card.fileError.empty());
    // The failed save leaves the previous file contents intact.
    EXPECT_EQ(readFile(path), original);
    EXPECT_TRUE(card.findFile("SAVE1") != 0);  // the image in memory stays authoritative
}

TEST(CardFile, NoPathOrMissingFolder) {
    TempFolder tmp;
    MemoryCard card;
    // With no path, load reports Missing and save cannot write.
    EXPECT_FALSE(card.load());
    EXPECT_EQ(card.fileState, CardFileState::Missing);
    EXPECT_FALSE(card.save());

    card.path = tmp.str("no-such-folder/memcard0.mcr");
    EXPECT_FALSE(card.load());
    EXPECT_EQ(card.fileState, CardFileState::Missing);
    EXPECT_FALSE(card.save());
    EXPECT_FALSE(card.fileError.empty());
    // Saving never creates the missing folder.
    EXPECT_FALSE(fs::exists(tmp.path("no-such-folder")));
}

}  // namespace
