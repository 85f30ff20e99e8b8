// Save states: exact round trips, every refusal with its text, and damaged images that
// must leave the machine exactly as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/machine/platform.h"
#include "tests/support/state_image.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Guest program loaded by every fixture's SetUp; the run to frame 3 gives each test a machine with
// live device state to capture.
const std::string kProgram = std::string(ZT_GUEST_DIR) + "/timer_events.exe";

// Reads four bytes at any offset in host byte order, so header fields can be checked without
// alignment concerns.
u32 word(const std::vector<u8>& b, size_t at) {
    u32 v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Recomputes the trailing checksum after a test edits an image, so the edit gets past the checksum
// test and reaches the size and contents checks.
void fixChecksum(std::vector<u8>& image) { testsupport::fixStateChecksum(image); }

// Runs a restored machine for up to `frames` frames within `budget` instructions. No device
// may do more work than the time that passed allows: the sound processor gives one sample
// per 768 cycles and the vertical blank comes once a frame, each with a frame's slack for
// the first update after the restore. Going over stops the run with a text that begins
// with "over budget". Returns the stop text, empty when the run ended by frames or budget.
std::string runBounded(psx::Platform& m, u64 frames, u64 budget) {
    // Budgets are measured from the restored clock, so a state with a huge cycle count does not
    // count as past work.
    const u64 startCycles = m.cycles;
    const u64 startFrame = m.frameCount;
    const u64 period = m.vblankPeriod;
    u64 samples = 0;
    u64 blanks = 0;
    // Sample limit is (elapsed cycles + one frame) / 768 + 2. For example, 7680 elapsed cycles
    // allow 10 samples plus a frame's worth plus 2. The period term lets the first update after a
    // restore cover up to a frame.
    m.spu.sampleSink = [&](i16, i16) {
        if (++samples > (m.cycles - startCycles + period) / 768 + 2) throw std::runtime_error("over budget: sound");
    };
    // Blanks are limited to elapsed / period + 2. An overdue vertical blank that repeated at every
    // update would go over this quickly.
    m.onVblank = [&] {
        if (++blanks > (m.cycles - startCycles) / period + 2) throw std::runtime_error("over budget: frames");
    };
    std::string stop;
    // Runs in slices of at most 20000 instructions, with the last slice clipped to what is left. A
    // budget of 100 gives a single run(100). The loop ends on a stop text, the frame count, or the
    // spent budget.
    for (u64 spent = 0; spent < budget && stop.empty() && m.frameCount - startFrame < frames; spent += 20000) {
        stop = m.run(std::min<u64>(20000, budget - spent));
    }
    // Both hooks capture this function's locals by reference, so they must be cleared before
    // returning or the machine would keep dangling callbacks.
    m.spu.sampleSink = nullptr;
    m.onVblank = nullptr;
    return stop;
}

// Each test starts from the guest program run to frame 3, or for at most 40 slices of 20000
// instructions if frame 3 comes later.
class SaveState : public ::testing::Test {
protected:
    psx::Platform m;
    void SetUp() override {
        m.biosTty = false;
        ASSERT_TRUE(m.loadExecutableFile(kProgram));
        // ASSERT in SetUp stops the test if the guest stops early, so no test runs on a
        // half-booted machine.
        for (int i = 0; i < 40 && m.frameCount < 3; ++i) ASSERT_EQ(m.run(20000), "");
        // A non-empty draw list lets the round trip show that restoring clears it.
        m.gpu.drawList.resize(3);
    }
    // EXPECT rather than ASSERT: on failure it returns an empty image and the caller's comparisons
    // then fail with the error already reported.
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
    // Header: 8-byte magic, version byte, release byte, RAM size at 12, blob length at 16, then
    // the blob.
    EXPECT_EQ(std::string(image.begin(), image.begin() + 8), "ZT2STATE");
    // Version 1 and release 0; the refusal cases change exactly these two bytes.
    EXPECT_EQ(image[8], 1);
    EXPECT_EQ(image[9], 0);
    EXPECT_EQ(word(image, 12), m.ramSize());
    EXPECT_EQ(word(image, 16), 8u);
    u64 n;
    // With an 8-byte blob, the payload length sits at 20 + 8 = 28 and the payload starts at 36.
    std::memcpy(&n, image.data() + 28, 8);
    // 36 bytes up to the payload, n payload bytes, then an 8-byte checksum.
    EXPECT_EQ(image.size(), 36 + 8 + n);
    // RAM first: its byte count, then the bytes.
    u64 ramCount;
    std::memcpy(&ramCount, image.data() + 36, 8);
    EXPECT_EQ(ramCount, m.ramSize());

    std::vector<u8> back;
    std::string error;
    // Restoring hands back the blob stored at capture time.
    ASSERT_TRUE(m.restoreState(image, back, error)) << error;
    EXPECT_EQ(back, blob);
    EXPECT_TRUE(m.gpu.drawList.empty());
    // Capturing again right after the restore must reproduce every byte, so no state is lost or
    // renormalised on load.
    EXPECT_EQ(capture(blob), image) << "save, load, save gives the same bytes";

    // With no blob, the payload length moves to 20 and the payload to 28; the refusal and mutation
    // tests below rely on that.
    const std::vector<u8> empty = capture();
    EXPECT_EQ(word(empty, 16), 0u);
    std::memcpy(&n, empty.data() + 20, 8);
    // 28 header-and-length bytes, n payload bytes, 8 checksum bytes.
    EXPECT_EQ(empty.size(), 28 + n + 8);
}

TEST_F(SaveState, RefusalsLeaveTheMachineUntouched) {
    const std::vector<u8> good = capture();
    // Payload offset for an empty blob. The RAM count (8 bytes) and RAM come first, then the
    // sections the offsets below point into.
    const size_t payloadAt = 28;
    u64 n;
    std::memcpy(&n, good.data() + 20, 8);
    // The byte the "register number out of range" case sets to 40. It lies 13 bytes past the
    // instruction count that workFields places at +4624.
    const size_t pendingLoadAt = payloadAt + 8 + m.ramSize() + 4637;

    struct Case {
        const char* name;
        std::function<void(std::vector<u8>&)> damage;
        const char* message;
    };
    // From the blob-length cases: 0x400000 bytes (byte 18 set to 0x40) passes the limit but not
    // the size check, while 0x10000000 (byte 19 set to 0x10) fails the limit itself, whose message
    // has no suffix.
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
             // The checksum is made right, so only the contents check can catch this value.
             b[pendingLoadAt] = 40;
             fixChecksum(b);
         },
         "damaged save state (contents)"},
        {"payload ends a field early",
         [&](auto& b) {
             // Nine bytes are dropped: the last payload byte and the 8-byte checksum.
             b.resize(b.size() - 9);  // drop the last payload byte and the checksum
             const u64 shorter = n - 1;
             // The stored length is made to agree, so the size check passes and the parser runs
             // out of payload mid-field.
             std::memcpy(b.data() + 20, &shorter, 8);
             // Room for the checksum again, which fixChecksum then fills.
             b.resize(b.size() + 8);
             fixChecksum(b);
         },
         "damaged save state (contents)"},
        {"payload with a byte too many",
         [&](auto& b) {
             // A zero byte goes just before the checksum, and the length and checksum are made to
             // agree. Only the parser finds a byte left over.
             b.insert(b.end() - 8, 0);
             const u64 longer = n + 1;
             std::memcpy(b.data() + 20, &longer, 8);
             fixChecksum(b);
         },
         "damaged save state (contents)"},
    };
    // Change the machine after the capture so that a partial restore would show.
    ASSERT_EQ(m.run(50000), "");
    // Taken after running past `good`, so a restore that applied part of a damaged image would
    // differ from this.
    const std::vector<u8> before = capture();
    for (const Case& c : cases) {
        std::vector<u8> image = good;
        c.damage(image);
        std::vector<u8> blob = {9};
        std::string error;
        EXPECT_FALSE(m.restoreState(image, blob, error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        // The whole machine is compared through a fresh capture, so any field a refused load wrote
        // would show.
        EXPECT_EQ(capture(), before) << c.name << ": the machine changed";
    }
}

// Where the numbers that set a device's work lie in an image with an empty blob.
struct Field {
    // Label used only in messages.
    const char* name;
    // Byte offset of the field in the image.
    size_t at;
    // Width of the field in bytes: 2, 4 or 8.
    size_t width;
};

// Offsets are valid only for an image with an empty blob, since payloadAt is fixed at 28.
std::vector<Field> workFields(const psx::Platform& m, size_t imageSize) {
    const size_t payloadAt = 28;
    // The payload ends before the 8-byte checksum.
    const size_t payloadEnd = imageSize - 8;
    // The machine section is the last 2060 bytes of the payload.
    const size_t machine = payloadEnd - 2060;  // the machine section
    // The memory card section, whose size depends on the card's search pattern, lies just before
    // the machine section.
    const size_t card = 1 + 320 + 4 + 8 + m.memoryCard.searchPattern.size();
    // Steps back from the machine section over the card and the fixed blocks before it, to the
    // sound processor's IRQ flag byte. The sample count is the 8 bytes after it.
    const size_t spuTail = machine - card - 12 - 1024 - 2592 - 8 - 1;  // IRQ flag onwards
    std::vector<Field> fields = {
        {"instructions", payloadAt + 8 + m.ramSize() + 4624, 8},
        {"sample count", spuTail + 1, 8},
        {"interrupt status", machine, 4},
        {"cycles", machine + 96, 8},
        {"frame count", machine + 104, 8},
        {"sample clock", machine + 454, 8},
        {"last update", machine + 467, 8},
        {"next vblank", machine + 475, 8},
    };
    // Three root counters 32 bytes apart from machine + 266: value, mode and target as 4-byte
    // words at +0, +4 and +8, and the prescaler rest as 8 bytes at +16.
    for (size_t n = 0; n < 3; ++n) {
        const size_t counter = machine + 266 + 32 * n;
        fields.push_back({"counter value", counter, 4});
        fields.push_back({"counter mode", counter + 4, 4});
        fields.push_back({"counter target", counter + 8, 4});
        fields.push_back({"counter prescaler", counter + 16, 8});
    }
    // Seven DMA channels; the addresses run from 362 and the sizes follow contiguously at 362 + 28
    // = 390.
    for (size_t i = 0; i < 7; ++i) {
        fields.push_back({"dma address", machine + 362 + 4 * i, 4});
        fields.push_back({"dma size", machine + 390 + 4 * i, 4});
    }
    // Only voices 0 and 23, the first and last, each 108 bytes long and starting 9 bytes past the
    // IRQ flag, after the flag and the sample count.
    for (size_t v : {0, 23}) {
        const size_t voice = spuTail + 9 + 108 * v;
        fields.push_back({"voice pitch", voice + 4, 2});
        fields.push_back({"voice block", voice + 16, 4});
        fields.push_back({"voice position", voice + 20, 4});
        fields.push_back({"voice envelope", voice + 92, 4});
        fields.push_back({"voice envelope counter", voice + 96, 4});
        fields.push_back({"voice phase", voice + 100, 4});
    }
    return fields;
}

// Reads sizeof(T) bytes at `at` in host byte order, the same as the writer's layout assumed by the
// table checks.
template <typename T>
T fieldValue(const std::vector<u8>& image, size_t at) {
    T v;
    std::memcpy(&v, image.data() + at, sizeof v);
    return v;
}

TEST_F(SaveState, SeededMutationsNeverCorruptTheMachine) {
    // Every round sets a number that decides how much work a device does to an edge value;
    // some change more numbers or bytes anywhere, mostly near the end of the payload where
    // the devices lie. The checksum is made right again, as a crafted or half-written file
    // has it: every image is refused or loads and runs within its budget.
    const std::vector<u8> good = capture();
    // Resulting indices: 0 to 7 are the scalar fields, 8 to 11 are counter 0's value, mode, target
    // and prescaler, and the table ends with voice 23's phase.
    const std::vector<Field> fields = workFields(m, good.size());
    // The table matches the layout.
    ASSERT_EQ(fieldValue<u64>(good, fields[0].at), m.cpu.instructions);
    ASSERT_EQ(fieldValue<u64>(good, fields[1].at), m.spu.sampleCount);
    ASSERT_EQ(fieldValue<u64>(good, fields[3].at), m.cycles);
    ASSERT_EQ(fieldValue<u64>(good, fields[4].at), m.frameCount);
    ASSERT_EQ(fieldValue<u64>(good, fields[5].at), m.spuCycleRest);
    ASSERT_EQ(fieldValue<u64>(good, fields[6].at), m.lastDeviceUpdate);
    ASSERT_EQ(fieldValue<u64>(good, fields[7].at), m.nextVblank);
    // fields[10] is counter 0's target.
    ASSERT_EQ(fieldValue<u32>(good, fields[10].at), m.timers[0].target);
    // Voice 23's phase sits at voice + 100; going back 100 and forward 20 reaches its position.
    ASSERT_EQ(fieldValue<u32>(good, fields.back().at - 100 + 20), m.spu.voices[23].position);

    // Moves the machine off `good`, so a refused load that changed anything shows against
    // `before`.
    ASSERT_EQ(m.run(30000), "");
    const std::vector<u8> before = capture();
    // Byte edits land in the last 8192 payload bytes three times in four.
    const size_t tail = 8192;  // the sound processor's voices and registers onwards
    // Fixed seed: a failing round number names the same image on every run.
    std::mt19937_64 random(12345);
    int restored = 0;
    // Writes one of seven values sized to the field. For width 2, all is 0xFFFF and the choices
    // are 0, 1, 0xFFFF, 0xFFFE, a single bit below 16, a random 16-bit value and 0x7FFF.
    const auto setField = [&](std::vector<u8>& image, const Field& f) {
        const int bits = static_cast<int>(f.width * 8);
        // A 64-bit shift would be undefined, so the full width is special-cased.
        const u64 all = bits == 64 ? ~u64{0} : (u64{1} << bits) - 1;
        const u64 edges[] = {0, 1, all, all - 1, u64{1} << (random() % bits), random() & all, all >> 1};
        const u64 value = edges[random() % 7];
        std::memcpy(image.data() + f.at, &value, f.width);
    };
    // The table has 46 entries, so 120 rounds set each field at least twice as the primary edit.
    for (int round = 0; round < 120; ++round) {
        // Every field in turn, and in half of the rounds one or two more edits.
        std::vector<u8> image = good;
        setField(image, fields[static_cast<size_t>(round) % fields.size()]);
        // Half the rounds get no further edit; the rest get one or two.
        const int edits = random() % 2 ? 0 : 1 + static_cast<int>(random() % 2);
        for (int e = 0; e < edits; ++e) {
            if (random() % 2) {
                setField(image, fields[random() % fields.size()]);
                continue;
            }
            size_t at = random() % image.size();
            // Otherwise the offset counts back from the last payload byte, at most 8191 bytes.
            if (random() % 4 != 0) at = image.size() - 8 - 1 - random() % tail;
            switch (random() % 4) {
            case 0: image[at] = static_cast<u8>(random()); break;
            case 1: image[at] ^= static_cast<u8>(1u << (random() % 8)); break;
            case 2: image[at] = static_cast<u8>(random() % 2 ? 0 : 0xFF); break;
            // Truncation keeps at least 20 bytes, the full header, so the later checks are
            // reached.
            default: image.resize(std::max<size_t>(at, 20)); break;
            }
        }
        fixChecksum(image);
        std::vector<u8> blob;
        std::string error;
        // Either outcome is acceptable. A loaded image must run 3 frames in 400000 instructions
        // without going over budget, and any other stop text is allowed.
        if (m.restoreState(image, blob, error)) {
            ++restored;
            const std::string stop = runBounded(m, 3, 400000);
            EXPECT_EQ(stop.rfind("over budget", 0), std::string::npos) << "round " << round << ": " << stop;
            // Puts the machine back to `before` so the next round's refusal can be compared
            // against it.
            ASSERT_TRUE(m.restoreState(before, blob, error)) << error;
        } else {
            ASSERT_EQ(capture(), before) << "round " << round << ": " << error;
        }
    }
    // More than 10 loads guarantees the bounded-run path is really exercised.
    EXPECT_GT(restored, 10) << "the run after a restore is exercised";
}

// Every restored number that sets how much work a device does, at its edge values: a
// value the machine cannot reach refuses the load and leaves the machine as it was; any
// other loads and runs within its budget.
TEST_F(SaveState, DeviceFieldsAtTheirEdgeValues) {
    using Change = std::function<void(psx::Platform&)>;
    // Edge values shared by the cases. The clock limit is 2^56 cycles.
    constexpr u64 kMax64 = ~u64{0};
    constexpr u32 kMax32 = ~u32{0};
    constexpr u64 kLimit = u64{1} << 56;
    // Names for the `loads` column, making the table readable.
    constexpr bool kRuns = true, kRefused = false;
    struct Case {
        const char* name;
        Change change;
        bool loads;
    };
    // Puts voice 3 into attack at pitch 0x1000 so it is active and its edited field is used during
    // the run, then applies the edit.
    const auto voice = [](Change more) {
        return [more](psx::Platform& p) {
            psx::SpuVoice& v = p.spu.voices[3];
            v.phase = psx::SpuPhase::kAttack;
            v.pitch = 0x1000;
            more(p);
        };
    };
    // Queues an event `due` cycles after the CD clock with the given sector; a sector of -1 is
    // accepted by the cases below.
    const auto cdEvent = [](u64 due, i64 sector) {
        return [due, sector](psx::Platform& p) {
            p.cdrom.events.push_back(psx::CdEvent{p.cdrom.clock + due, 1, {0x02}, sector});
        };
    };
    // Builds a consistent clock of 2 cycles per instruction, with the last update 64 cycles back
    // and the next vertical blank 1000 ahead. Only the clock's size varies. clock(2^55) gives
    // exactly 2^56 cycles and loads; one instruction more gives 2^56 + 2 and is refused.
    const auto clock = [](u64 instructions) {
        return [instructions](psx::Platform& p) {
            p.cpu.instructions = instructions;
            p.cycles = 2 * instructions;
            p.lastDeviceUpdate = p.cycles - 64;
            p.nextVblank = p.cycles + 1000;
        };
    };
    const std::vector<Case> cases = {
        // The machine clock: two cycles per instruction, below the clock limit.
        {"cycles 0", [](psx::Platform& p) { p.cycles = 0; }, kRefused},
        {"cycles 1", [](psx::Platform& p) { p.cycles = 1; }, kRefused},
        {"cycles max", [](psx::Platform& p) { p.cycles = kMax64; }, kRefused},
        {"cycles max-1", [](psx::Platform& p) { p.cycles = kMax64 - 1; }, kRefused},
        {"cycles one past the instructions", [](psx::Platform& p) { p.cycles += 1; }, kRefused},
        {"clock at its limit", clock(kLimit / 2), kRuns},
        {"clock past its limit", clock(kLimit / 2 + 1), kRefused},
        {"instructions max", [](psx::Platform& p) { p.cpu.instructions = kMax64; }, kRefused},
        // The last device update: at most the clock, and the next vertical blank at most a
        // frame after it; far behind the clock is cut to one frame.
        {"last update 0", [](psx::Platform& p) { p.lastDeviceUpdate = 0; }, kRefused},
        {"last update 1", [](psx::Platform& p) { p.lastDeviceUpdate = 1; }, kRefused},
        {"last update a frame behind",
         [](psx::Platform& p) { p.lastDeviceUpdate = p.nextVblank - p.vblankPeriod; }, kRuns},
        {"last update at the clock", [](psx::Platform& p) { p.lastDeviceUpdate = p.cycles; }, kRuns},
        {"last update after the clock", [](psx::Platform& p) { p.lastDeviceUpdate = p.cycles + 1; }, kRefused},
        {"last update max", [](psx::Platform& p) { p.lastDeviceUpdate = kMax64; }, kRefused},
        {"last update max-1", [](psx::Platform& p) { p.lastDeviceUpdate = kMax64 - 1; }, kRefused},
        {"far behind a late clock",
         [&](psx::Platform& p) {
             // A clock at its limit with the device update and vertical blank at 0 loads, relying
             // on the lag being cut on restore.
             clock(kLimit / 2)(p);
             p.lastDeviceUpdate = 0;
             p.nextVblank = 0;
         },
         kRuns},
        // The next vertical blank: overdue comes once, ahead by more than a frame is refused.
        {"vblank 0", [](psx::Platform& p) { p.nextVblank = 0; }, kRuns},
        {"vblank 1", [](psx::Platform& p) { p.nextVblank = 1; }, kRuns},
        {"vblank a frame ahead", [](psx::Platform& p) { p.nextVblank = p.lastDeviceUpdate + p.vblankPeriod; }, kRuns},
        {"vblank beyond a frame",
         [](psx::Platform& p) { p.nextVblank = p.lastDeviceUpdate + p.vblankPeriod + 1; }, kRefused},
        {"vblank max", [](psx::Platform& p) { p.nextVblank = kMax64; }, kRefused},
        {"vblank max-1", [](psx::Platform& p) { p.nextVblank = kMax64 - 1; }, kRefused},
        {"frame count max", [](psx::Platform& p) { p.frameCount = kMax64; }, kRefused},
        // The sound processor's sample clock and counters.
        {"sample clock 0", [](psx::Platform& p) { p.spuCycleRest = 0; }, kRuns},
        {"sample clock 1", [](psx::Platform& p) { p.spuCycleRest = 1; }, kRuns},
        {"sample clock 767", [](psx::Platform& p) { p.spuCycleRest = 767; }, kRuns},
        {"sample clock 768", [](psx::Platform& p) { p.spuCycleRest = 768; }, kRefused},
        {"sample clock max", [](psx::Platform& p) { p.spuCycleRest = kMax64; }, kRefused},
        {"sample clock max-1", [](psx::Platform& p) { p.spuCycleRest = kMax64 - 1; }, kRefused},
        {"sample count 0", [](psx::Platform& p) { p.spu.sampleCount = 0; }, kRuns},
        {"sample count max", [](psx::Platform& p) { p.spu.sampleCount = kMax64; }, kRefused},
        {"sample count max-1", [](psx::Platform& p) { p.spu.sampleCount = kMax64 - 1; }, kRefused},
        {"irq flag 2", [](psx::Platform& p) { p.spu.irqPending = 2; }, kRefused},
        {"voice position 0", voice([](psx::Platform& p) { p.spu.voices[3].position = 0; }), kRuns},
        {"voice position at the block's end",
         voice([](psx::Platform& p) { p.spu.voices[3].position = 28 * 4096 - 1; }), kRuns},
        {"voice position past the block", voice([](psx::Platform& p) { p.spu.voices[3].position = 28 * 4096; }),
         kRefused},
        {"voice position max", voice([](psx::Platform& p) { p.spu.voices[3].position = kMax32; }), kRefused},
        {"voice pitch max", voice([](psx::Platform& p) { p.spu.voices[3].pitch = 0xFFFF; }), kRuns},
        {"voice block at the end of sound RAM",
         voice([](psx::Platform& p) { p.spu.voices[3].blockAddress = psx::kSoundRamSize - 16; }), kRuns},
        {"voice block past sound RAM",
         voice([](psx::Platform& p) { p.spu.voices[3].blockAddress = psx::kSoundRamSize; }), kRefused},
        {"voice block max", voice([](psx::Platform& p) { p.spu.voices[3].blockAddress = kMax32; }), kRefused},
        {"envelope 0x7FFF", voice([](psx::Platform& p) { p.spu.voices[3].envelopeLevel = 0x7FFF; }), kRuns},
        {"envelope 0x8000", voice([](psx::Platform& p) { p.spu.voices[3].envelopeLevel = 0x8000; }), kRefused},
        {"envelope -1", voice([](psx::Platform& p) { p.spu.voices[3].envelopeLevel = -1; }), kRefused},
        {"envelope min", voice([](psx::Platform& p) { p.spu.voices[3].envelopeLevel = INT32_MIN; }), kRefused},
        {"envelope counter 0x7FFF", voice([](psx::Platform& p) { p.spu.voices[3].envelopeCounter = 0x7FFF; }),
         kRuns},
        {"envelope counter max", voice([](psx::Platform& p) { p.spu.voices[3].envelopeCounter = INT32_MAX; }),
         kRefused},
        {"envelope counter -1", voice([](psx::Platform& p) { p.spu.voices[3].envelopeCounter = -1; }), kRefused},
        // Root counters: 16-bit registers, a 13-bit mode, a prescaler below one tick.
        {"counter target 0", [](psx::Platform& p) { p.timers[2].target = 0; }, kRuns},
        {"counter target 0xFFFF", [](psx::Platform& p) { p.timers[2].target = 0xFFFF; }, kRuns},
        {"counter target 0x10000", [](psx::Platform& p) { p.timers[2].target = 0x10000; }, kRefused},
        {"counter target max", [](psx::Platform& p) { p.timers[2].target = kMax32; }, kRefused},
        {"counter value max-1", [](psx::Platform& p) { p.timers[0].value = kMax32 - 1; }, kRefused},
        {"counter value 0xFFFF", [](psx::Platform& p) { p.timers[0].value = 0xFFFF; }, kRuns},
        {"counter mode max", [](psx::Platform& p) { p.timers[1].mode = kMax32; }, kRefused},
        {"prescaler one short of a tick",
         [](psx::Platform& p) {
             // With this mode on counter 1, a whole tick is 2146 cycles, so a rest of 2145 is the
             // largest accepted.
             p.timers[1].mode = 0x100 | 0x400;
             p.timers[1].prescalerRest = 2145;
         },
         kRuns},
        {"prescaler a whole tick",
         [](psx::Platform& p) {
             p.timers[1].mode = 0x100 | 0x400;
             p.timers[1].prescalerRest = 2146;
         },
         kRefused},
        {"prescaler 1 without a divisor", [](psx::Platform& p) { p.timers[0].prescalerRest = 1; }, kRefused},
        {"prescaler max", [](psx::Platform& p) { p.timers[2].prescalerRest = kMax64; }, kRefused},
        // The CD-ROM's clock and event times.
        {"cd clock at its limit", [](psx::Platform& p) { p.cdrom.clock = kLimit; }, kRuns},
        {"cd clock max", [](psx::Platform& p) { p.cdrom.clock = kMax64; }, kRefused},
        {"cd clock max-1", [](psx::Platform& p) { p.cdrom.clock = kMax64 - 1; }, kRefused},
        {"cd event due now", cdEvent(0, -1), kRuns},
        {"cd event due at the longest delay", cdEvent(psx::CdRom::kLongestDelay, -1), kRuns},
        {"cd event due beyond it", cdEvent(psx::CdRom::kLongestDelay + 1, -1), kRefused},
        {"cd event due max", [](psx::Platform& p) { p.cdrom.events.push_back(psx::CdEvent{kMax64, 3, {2}, -1}); },
         kRefused},
        {"cd event of the last sector", cdEvent(0, i64{0xFFFFFFFF}), kRuns},
        {"cd event sector -2", cdEvent(0, -2), kRefused},
        {"cd event sector max", cdEvent(0, INT64_MAX), kRefused},
        {"64 cd sectors waiting",
         [&](psx::Platform& p) {
             // 64 queued events load and 65 are refused.
             for (int i = 0; i < 64; ++i) cdEvent(0, i)(p);
         },
         kRuns},
        {"65 cd sectors waiting",
         [&](psx::Platform& p) {
             for (int i = 0; i < 65; ++i) cdEvent(0, i)(p);
         },
         kRefused},
        {"cd reading with the next sector due now",
         [](psx::Platform& p) {
             p.cdrom.reading = true;
             p.cdrom.nextSectorTime = 0;
         },
         kRuns},
        {"cd next sector max", [](psx::Platform& p) { p.cdrom.nextSectorTime = kMax64; }, kRefused},
        {"cd next sector max-1", [](psx::Platform& p) { p.cdrom.nextSectorTime = kMax64 - 1; }, kRefused},
        // DMA: any size a guest can write (a transfer never moves more than RAM holds); the
        // address and the interrupt register as written.
        {"dma size 0", [](psx::Platform& p) { p.dma.bcr[2] = 0; }, kRuns},
        {"dma size max", [](psx::Platform& p) { std::fill(std::begin(p.dma.bcr), std::end(p.dma.bcr), ~u32{0}); },
         kRuns},
        {"dma size max-1", [](psx::Platform& p) { p.dma.bcr[6] = kMax32 - 1; }, kRuns},
        {"dma address 0xFFFFFF", [](psx::Platform& p) { p.dma.madr[2] = 0xFFFFFF; }, kRuns},
        {"dma address max", [](psx::Platform& p) { p.dma.madr[2] = kMax32; }, kRefused},
        {"dma interrupt bit 31", [](psx::Platform& p) { p.dma.dicr = 0x80000000u; }, kRefused},
        {"interrupt status 0x7FF", [](psx::Platform& p) { p.irqStatus = 0x7FF; }, kRuns},
        {"interrupt status 0x800", [](psx::Platform& p) { p.irqStatus = 0x800; }, kRefused},
    };

    // One reference image. Every case edits the live machine, captures it, then restores `good`
    // before loading the edited image.
    const std::vector<u8> good = capture();
    std::vector<u8> blob;
    std::string error;
    for (const Case& c : cases) {
        // The writer takes any value: build the image from a changed machine, then put the
        // machine back.
        c.change(m);
        const std::vector<u8> image = capture();
        // Restoring `good` first makes the comparison after a refused load meaningful.
        ASSERT_TRUE(m.restoreState(good, blob, error)) << c.name << ": " << error;

        const bool loaded = m.restoreState(image, blob, error);
        EXPECT_EQ(loaded, c.loads) << c.name << ": " << error;
        if (loaded) {
            // A loaded edge value must run two frames in 200000 instructions within the device
            // budgets.
            const std::string stop = runBounded(m, 2, 200000);
            EXPECT_EQ(stop.rfind("over budget", 0), std::string::npos) << c.name << ": " << stop;
            ASSERT_TRUE(m.restoreState(good, blob, error)) << error;
        } else {
            // Every contents refusal reports the same text; which field failed is not exposed.
            EXPECT_EQ(error, "damaged save state (contents)") << c.name;
            EXPECT_EQ(capture(), good) << c.name << ": the machine changed";
        }
    }
}

// A state whose clock is far ahead of its last device update loads with the gap cut to one
// frame: the first update does at most a frame of work, and a vertical blank overdue by
// many frames comes once instead of at every update.
TEST_F(SaveState, RestoredDeviceLagIsCutToOneFrame) {
    const std::vector<u8> good = capture();
    // 2^40 instructions gives a clock of 2^41 cycles, under the limit, with devices last updated
    // at cycle 0.
    m.cpu.instructions = u64{1} << 40;
    m.cycles = 2 * m.cpu.instructions;
    m.lastDeviceUpdate = 0;
    m.nextVblank = 0;
    const std::vector<u8> image = capture();
    std::vector<u8> blob;
    std::string error;
    ASSERT_TRUE(m.restoreState(image, blob, error)) << error;
    // The gap is cut to exactly one frame, so the first update does a single frame of work.
    EXPECT_EQ(m.lastDeviceUpdate, m.cycles - m.vblankPeriod);
    EXPECT_LE(m.nextVblank, m.cycles);
    EXPECT_GT(m.nextVblank + m.vblankPeriod, m.cycles);
    // The overdue blank stays at or before the clock, within one frame of it, on a multiple of the
    // period.
    EXPECT_EQ(m.nextVblank % m.vblankPeriod, 0u) << "the vertical blanks keep their grid";
    const u64 frame = m.frameCount;
    // A budget of 100 instructions lets only the overdue blank fire. The bounded run would stop
    // with "over budget" if it fired repeatedly.
    EXPECT_EQ(runBounded(m, 100, 100), "");
    EXPECT_EQ(m.frameCount, frame + 1) << "one overdue vertical blank";
    ASSERT_TRUE(m.restoreState(good, blob, error)) << error;
}

TEST_F(SaveState, FilesThroughPartAndRename) {
    const testsupport::TempFolder folder("zt-state-files");
    const fs::path dir = folder.path();
    // The slot path sits under a "states" subfolder of the temporary folder.
    const std::string path = (dir / "states" / "slot1.zt2state").string();
    std::string error;
    ASSERT_TRUE(m.saveStateFile(path, {7, 7}, error)) << error;
    // The ".part" file used for the write is gone after a successful save.
    EXPECT_FALSE(fs::exists(path + ".part"));
    const auto firstSize = fs::file_size(path);

    // A failed write keeps the old file.
    fs::create_directories(path + ".part");
    EXPECT_FALSE(m.saveStateFile(path, {}, error));
    EXPECT_EQ(error, "cannot write " + path);
    EXPECT_EQ(fs::file_size(path), firstSize);
    // Removed so the load below sees a clean folder.
    fs::remove_all(path + ".part");

    std::vector<u8> blob;
    ASSERT_TRUE(m.loadStateFile(path, blob, error)) << error;
    EXPECT_EQ(blob, (std::vector<u8>{7, 7}));
    // A missing file is reported with its path, not as a damaged state.
    EXPECT_FALSE(m.loadStateFile((dir / "none").string(), blob, error));
    EXPECT_EQ(error, "no saved state at " + (dir / "none").string());
}

TEST_F(SaveState, MemoryCardContentsAreNotPartOfTheState) {
    const std::vector<u8> image = capture();
    // Card contents changed after the capture must survive the restore.
    m.memoryCard.image[5000] = 0x42;
    m.memoryCard.newCard = false;
    std::vector<u8> blob;
    std::string error;
    ASSERT_TRUE(m.restoreState(image, blob, error)) << error;
    EXPECT_EQ(m.memoryCard.image[5000], 0x42);
    // The card's newCard flag, unlike its contents, is restored from the state.
    EXPECT_TRUE(m.memoryCard.newCard) << "the card's flags are part of the state";
}

}  // namespace
