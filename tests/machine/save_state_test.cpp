// Save states: exact round trips, every refusal with its text, and damaged images that
// must leave the machine exactly as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "console/machine/platform.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(ZT_GUEST_DIR) + "/timer_events.exe";

u64 fnv(const u8* data, size_t size) {
    u64 h = 0x14650FB0739D0383ULL;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001B3ULL;
    return h;
}

u32 word(const std::vector<u8>& b, size_t at) {
    u32 v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Rewrites the checksum after the payload was changed on purpose.
void fixChecksum(std::vector<u8>& image) {
    const size_t blob = word(image, 16);
    u64 n;
    std::memcpy(&n, image.data() + 20 + blob, 8);
    const u64 sum = fnv(image.data() + 28 + blob, n);
    std::memcpy(image.data() + 28 + blob + n, &sum, 8);
}

class SaveState : public ::testing::Test {
protected:
    psx::Platform m;
    void SetUp() override {
        m.biosTty = false;
        ASSERT_TRUE(m.loadExecutableFile(kProgram));
        for (int i = 0; i < 40 && m.frameCount < 3; ++i) ASSERT_EQ(m.run(20000), "");
        m.gpu.drawList.resize(3);
    }
    std::vector<u8> capture(const std::vector<u8>& blob = {}) {
        std::vector<u8> image;
        std::string error;
        EXPECT_TRUE(m.captureState(blob, image, error)) << error;
        return image;
    }
};

TEST_F(SaveState, HeaderLayoutAndExactRoundTrip) {
    const std::vector<u8> blob = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<u8> image = capture(blob);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 8), "ZT2STATE");
    EXPECT_EQ(image[8], 1);
    EXPECT_EQ(image[9], 0);
    EXPECT_EQ(word(image, 12), m.ramSize());
    EXPECT_EQ(word(image, 16), 8u);
    u64 n;
    std::memcpy(&n, image.data() + 28, 8);
    EXPECT_EQ(image.size(), 36 + 8 + n);
    // RAM first: its byte count, then the bytes.
    u64 ramCount;
    std::memcpy(&ramCount, image.data() + 36, 8);
    EXPECT_EQ(ramCount, m.ramSize());

    std::vector<u8> back;
    std::string error;
    ASSERT_TRUE(m.restoreState(image, back, error)) << error;
    EXPECT_EQ(back, blob);
    EXPECT_TRUE(m.gpu.drawList.empty());
    EXPECT_EQ(capture(blob), image) << "save, load, save gives the same bytes";

    const std::vector<u8> empty = capture();
    EXPECT_EQ(word(empty, 16), 0u);
    std::memcpy(&n, empty.data() + 20, 8);
    EXPECT_EQ(empty.size(), 28 + n + 8);
}

TEST_F(SaveState, RefusalsLeaveTheMachineUntouched) {
    const std::vector<u8> good = capture();
    const size_t payloadAt = 28;
    u64 n;
    std::memcpy(&n, good.data() + 20, 8);
    const size_t pendingLoadAt = payloadAt + 8 + m.ramSize() + 4637;

    struct Case {
        const char* name;
        std::function<void(std::vector<u8>&)> damage;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"empty", [](auto& b) { b.clear(); }, "this is not a save state file"},
        {"19 bytes", [](auto& b) { b.resize(19); }, "this is not a save state file"},
        {"wrong magic", [](auto& b) { b[3] = 'X'; }, "this is not a save state file"},
        {"version", [](auto& b) { b[8] = 2; }, "this save state was made by another version of the game"},
        {"release", [](auto& b) { b[9] = 1; },
         "this save state belongs to the other release of the game (PAL)"},
        {"ram size", [](auto& b) { b[14] = 0x80; },
         "this save state was made with a different amount of memory (ram_mb)"},
        {"blob over its limit", [](auto& b) { b[19] = 0x10; }, "damaged save state"},
        {"blob longer than the file", [](auto& b) { b[18] = 0x40; }, "damaged save state (wrong size)"},
        {"one byte appended", [](auto& b) { b.push_back(0); }, "damaged save state (wrong size)"},
        {"one byte short", [](auto& b) { b.pop_back(); }, "damaged save state (wrong size)"},
        {"payload length huge", [](auto& b) { b[27] = 0xFF; }, "damaged save state (wrong size)"},
        {"payload byte flipped", [&](auto& b) { b[payloadAt + 100] ^= 1; }, "damaged save state (checksum)"},
        {"checksum flipped", [](auto& b) { b.back() ^= 0x80; }, "damaged save state (checksum)"},
        {"register number out of range",
         [&](auto& b) {
             b[pendingLoadAt] = 40;
             fixChecksum(b);
         },
         "damaged save state (contents)"},
        {"payload ends a field early",
         [&](auto& b) {
             b.resize(b.size() - 9);  // drop the last payload byte and the checksum
             const u64 shorter = n - 1;
             std::memcpy(b.data() + 20, &shorter, 8);
             b.resize(b.size() + 8);
             fixChecksum(b);
         },
         "damaged save state (contents)"},
        {"payload with a byte too many",
         [&](auto& b) {
             b.insert(b.end() - 8, 0);
             const u64 longer = n + 1;
             std::memcpy(b.data() + 20, &longer, 8);
             fixChecksum(b);
         },
         "damaged save state (contents)"},
    };
    // Change the machine after the capture so that a partial restore would show.
    ASSERT_EQ(m.run(50000), "");
    const std::vector<u8> before = capture();
    for (const Case& c : cases) {
        std::vector<u8> image = good;
        c.damage(image);
        std::vector<u8> blob = {9};
        std::string error;
        EXPECT_FALSE(m.restoreState(image, blob, error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        EXPECT_EQ(capture(), before) << c.name << ": the machine changed";
    }
}

TEST_F(SaveState, SeededMutationsNeverCorruptTheMachine) {
    const std::vector<u8> good = capture();
    ASSERT_EQ(m.run(30000), "");
    const std::vector<u8> before = capture();
    std::mt19937 random(12345);
    int restored = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<u8> image = good;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % image.size();
            switch (random() % 3) {
            case 0: image[at] = static_cast<u8>(random()); break;
            case 1: image[at] ^= static_cast<u8>(1u << (random() % 8)); break;
            default: image.resize(std::max<size_t>(at, 20)); break;
            }
        }
        if (image.size() > 36 && (random() % 2)) fixChecksum(image);
        std::vector<u8> blob;
        std::string error;
        if (m.restoreState(image, blob, error)) {
            ++restored;
            ASSERT_TRUE(m.restoreState(before, blob, error)) << error;
        } else {
            ASSERT_EQ(capture(), before) << "round " << round << ": " << error;
        }
    }
    SUCCEED() << restored << " mutated images were still valid";
}

TEST_F(SaveState, FilesThroughPartAndRename) {
    const fs::path dir = fs::temp_directory_path() / ("state_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::remove_all(dir);
    const std::string path = (dir / "states" / "slot1.zt2state").string();
    std::string error;
    ASSERT_TRUE(m.saveStateFile(path, {7, 7}, error)) << error;
    EXPECT_FALSE(fs::exists(path + ".part"));
    const auto firstSize = fs::file_size(path);

    // A failed write keeps the old file.
    fs::create_directories(path + ".part");
    EXPECT_FALSE(m.saveStateFile(path, {}, error));
    EXPECT_EQ(error, "cannot write " + path);
    EXPECT_EQ(fs::file_size(path), firstSize);
    fs::remove_all(path + ".part");

    std::vector<u8> blob;
    ASSERT_TRUE(m.loadStateFile(path, blob, error)) << error;
    EXPECT_EQ(blob, (std::vector<u8>{7, 7}));
    EXPECT_FALSE(m.loadStateFile((dir / "none").string(), blob, error));
    EXPECT_EQ(error, "no saved state at " + (dir / "none").string());
    fs::remove_all(dir);
}

TEST_F(SaveState, MemoryCardContentsAreNotPartOfTheState) {
    const std::vector<u8> image = capture();
    m.memoryCard.image[5000] = 0x42;
    m.memoryCard.newCard = false;
    std::vector<u8> blob;
    std::string error;
    ASSERT_TRUE(m.restoreState(image, blob, error)) << error;
    EXPECT_EQ(m.memoryCard.image[5000], 0x42);
    EXPECT_TRUE(m.memoryCard.newCard) << "the card's flags are part of the state";
}

}  // namespace
