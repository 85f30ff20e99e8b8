// Commands driven through the registers: first and second responses with their timing,
// Setloc's BCD addresses, error answers, queue order and the queue's bound.
#include "tests/cdrom/cdrom_test_support.h"

namespace {

using cdtest::Guest;
using cdtest::Irq;

using CdRomCommands = cdtest::DiscSuite;

TEST_F(CdRomCommands, ResponsesAndTheirTiming) {
    struct Case {
        u8 command;
        std::vector<u8> params;
        Irq first;
        Irq second;  // number 0: none
    };
    const std::vector<u8> id = {0x02, 0x00, 0x20, 0x00, 'Z', 'T', '2', 'U'};
    const std::vector<Case> cases = {
        {0x01, {}, {3, {0x02}}, {}},                       // Getstat
        {0x02, {0x00, 0x02, 0x16}, {3, {0x02}}, {}},       // Setloc
        {0x07, {}, {3, {0x02}}, {2, {0x02}}},           // MotorOn
        {0x08, {}, {3, {0x02}}, {2, {0x00}}},           // Stop
        {0x09, {}, {3, {0x42}}, {2, {0x02}}},           // Pause
        {0x0A, {}, {3, {0x02}}, {2, {0x02}}},           // Init
        {0x0B, {}, {3, {0x02}}, {}},                       // Mute
        {0x0C, {}, {3, {0x02}}, {}},                       // Demute
        {0x0D, {1, 2}, {3, {0x02}}, {}},                   // Setfilter
        {0x0E, {0x80}, {3, {0x02}}, {}},                   // Setmode
        {0x10, {}, {3, std::vector<u8>(8, 0)}, {}},        // GetlocL
        {0x11, {}, {3, std::vector<u8>(8, 0)}, {}},        // GetlocP
        {0x13, {}, {3, {0x02, 0x01, 0x01}}, {}},           // GetTN
        {0x14, {0x01}, {3, {0x02, 0x00, 0x02}}, {}},       // GetTD
        {0x15, {}, {3, {0x02}}, {2, {0x02}}},           // SeekL
        {0x16, {}, {3, {0x02}}, {2, {0x02}}},           // SeekP
        {0x19, {0x20}, {3, {0x94, 0x09, 0x19, 0xC0}}, {}}, // Test: version
        {0x19, {0x04}, {3, {0x02}}, {}},                   // Test: other
        {0x19, {}, {3, {0x02}}, {}},
        {0x1A, {}, {3, {0x02}}, {2, id}},               // GetID
        {0x00, {}, {5, {0x03, 0x40}}, {}},                 // invalid commands
        {0x03, {0x00}, {5, {0x03, 0x40}}, {}},
        {0x12, {}, {5, {0x03, 0x40}}, {}},
        {0x1F, {}, {5, {0x03, 0x40}}, {}},
        {0x56, {}, {5, {0x03, 0x40}}, {}},
        {0xFF, {}, {5, {0x03, 0x40}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << std::hex << int(c.command));
        psx::CdRom cd(&disc->disc);
        cd.speed = 16;  // second responses after 25000 cycles
        Guest guest(cd);
        guest.send(c.command, c.params);
        EXPECT_TRUE(cd.parameters.empty());
        EXPECT_EQ(cd.commandCounts[c.command & 0x1F], 1u);
        cd.tick(19999);
        EXPECT_EQ(guest.flags(), 0);
        cd.tick(1);
        EXPECT_EQ(guest.take(), c.first);
        if (c.second.number != 0) {
            cd.tick(4999);
            EXPECT_EQ(guest.flags(), 0);
            cd.tick(1);
            EXPECT_EQ(guest.take(), c.second);
        }
        cd.tick(2'000'000);
        EXPECT_EQ(guest.flags(), 0);
        EXPECT_TRUE(cd.events.empty());
    }
}

TEST_F(CdRomCommands, SecondResponseDelayFollowsSpeed) {
    struct Case {
        u32 speed;
        u64 delay;
    } cases[] = {{0, 400000}, {1, 400000}, {2, 200000}, {16, 25000}, {1000, 400}};
    for (const Case& c : cases) {
        psx::CdRom cd(&disc->disc);
        cd.speed = c.speed;
        Guest guest(cd);
        guest.send(0x0A);  // Init
        cd.tick(20000);
        EXPECT_EQ(guest.take().number, 3);
        if (c.delay > 20000) {  // the second one is due before the first otherwise
            cd.tick(c.delay - 20000 - 1);
            EXPECT_EQ(guest.flags(), 0) << c.speed;
            cd.tick(1);
        }
        EXPECT_EQ(guest.take(), (Irq{2, {0x02}})) << c.speed;
    }
}

TEST_F(CdRomCommands, SetlocTakesBcdAddresses) {
    struct Case {
        std::vector<u8> params;
        std::optional<u32> lba;  // empty: unchanged
        Irq answer;
    } cases[] = {
        {{0x00, 0x02, 0x00}, 0u, {3, {0x02}}},
        {{0x00, 0x02, 0x16}, 16u, {3, {0x02}}},
        {{0x01, 0x00, 0x00}, 4350u, {3, {0x02}}},
        {{0x99, 0x59, 0x74}, 449849u, {3, {0x02}}},
        {{0x00, 0x00, 0x00}, 0xFFFFFF6Au, {3, {0x02}}},  // before 00:02:00 wraps
        {{0x00, 0x02}, {}, {3, {0x02}}},                 // too few: unchanged
        {{}, {}, {3, {0x02}}},
        {{0x00, 0x02, 0x16, 0x99}, 16u, {3, {0x02}}},    // extra bytes ignored
        {{0x0A, 0x02, 0x00}, {}, {5, {0x03, 0x10}}},     // not BCD
        {{0x00, 0x1F, 0x00}, {}, {5, {0x03, 0x10}}},
        {{0x00, 0x02, 0xF0}, {}, {5, {0x03, 0x10}}},
        {{0x00, 0x60, 0x00}, {}, {5, {0x03, 0x10}}},     // second 60
        {{0x00, 0x02, 0x75}, {}, {5, {0x03, 0x10}}},     // frame 75
    };
    for (const auto& c : cases) {
        psx::CdRom cd(&disc->disc);
        cd.setlocLba = 777;
        Guest guest(cd);
        guest.send(0x02, c.params);
        cd.tick(20000);
        EXPECT_EQ(guest.take(), c.answer) << testing::PrintToString(c.params);
        EXPECT_EQ(cd.setlocLba, c.lba.value_or(777u)) << testing::PrintToString(c.params);
    }
}

TEST_F(CdRomCommands, ModeFilterAndStateChanges) {
    psx::CdRom cd(&disc->disc);
    Guest guest(cd);
    guest.send(0x0E, {0x20});
    guest.send(0x0E, {0x80});
    guest.send(0x0E, {});  // no parameter: unchanged
    guest.send(0x0D, {3, 4});
    guest.send(0x0D, {9});  // too few: unchanged
    EXPECT_EQ(cd.mode, 0x80);
    EXPECT_EQ(cd.modeBitsSeen, 0xA0u);
    EXPECT_EQ(cd.filterFile, 3);
    EXPECT_EQ(cd.filterChannel, 4);
    EXPECT_EQ(cd.commandCounts[0x0E], 3u);

    guest.send(0x08);  // Stop
    EXPECT_EQ(cd.stat, 0x00);
    guest.send(0x01);
    guest.send(0x0A);  // Init
    EXPECT_EQ(cd.mode, 0);
    EXPECT_EQ(cd.stat, 0x02);
    cd.tick(20000);
    std::vector<Irq> seen;
    for (Irq irq = guest.take(); irq.number != 0; irq = guest.take()) seen.push_back(irq);
    // Six first responses are due and come one per acknowledge; Stop's second response
    // (due at 400000) holds back everything queued behind it.
    EXPECT_EQ(seen, std::vector<Irq>(6, Irq{3, {0x02}}));
    cd.tick(1'000'000);
    EXPECT_EQ(guest.take(), (Irq{2, {0x00}}));  // Stop's second
    EXPECT_EQ(guest.take(), (Irq{3, {0x00}}));  // Getstat while stopped
    EXPECT_EQ(guest.take(), (Irq{3, {0x02}}));  // Init
    EXPECT_EQ(guest.take(), (Irq{2, {0x02}}));
    EXPECT_EQ(guest.take().number, 0);
}

TEST_F(CdRomCommands, EventsWaitForTheAcknowledgeInQueueOrder) {
    psx::CdRom cd(&disc->disc);
    cd.speed = 16;
    Guest guest(cd);
    guest.send(0x1A);  // GetID: INT3 at 20000, INT2 at 25000
    cd.tick(10000);
    guest.send(0x01);  // Getstat: INT3 at 30000
    cd.tick(100000);
    EXPECT_EQ(guest.flags(), 3);
    EXPECT_EQ(guest.response(), std::vector<u8>{0x02});
    cd.tick(100000);  // nothing more while unacknowledged
    EXPECT_EQ(cd.events.size(), 2u);
    guest.ack();
    EXPECT_EQ(guest.take().number, 2);  // GetID's second, delivered on the acknowledge
    EXPECT_EQ(guest.take(), (Irq{3, {0x02}}));
    EXPECT_EQ(guest.take().number, 0);
}

TEST_F(CdRomCommands, CommandsWithoutAcknowledgeDoNotGrowTheQueue) {
    psx::CdRom cd(&disc->disc);
    Guest guest(cd);
    for (int i = 0; i < 10000; ++i) {
        guest.send(i % 2 ? 0x01 : 0x1A);
        cd.tick(64);
    }
    EXPECT_LE(cd.events.size(), psx::CdRom::kMaxPendingResponses);
    EXPECT_EQ(cd.commandCounts[0x1A], 5000u);
    // The answers that were queued all come out, in order.
    size_t delivered = 0;
    for (Irq irq = guest.wait(); irq.number != 0; irq = guest.wait(1'000'000)) ++delivered;
    // The queue's contents plus the one flagged when the flood ended.
    EXPECT_GE(delivered, psx::CdRom::kMaxPendingResponses - 1);
    EXPECT_LE(delivered, psx::CdRom::kMaxPendingResponses + 1);
    guest.send(0x01);
    EXPECT_EQ(guest.wait(), (Irq{3, {0x02}}));
}

}  // namespace
