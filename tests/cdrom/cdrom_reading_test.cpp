// Reading sectors of a built disc through the registers: the interrupt sequence and its
// timing, sector sizes by mode, whole files through DMA, the sector observer, Pause and
// Init, the end of the disc, and the bound on waiting sectors.
#include "tests/cdrom/cdrom_test_support.h"

namespace {

using cdtest::Guest;
using cdtest::Irq;
using cdtest::msf;
using cdtest::TestDisc;

// Each test gets a new fixture and so a new controller, but all tests share the one disc that
// DiscSuite builds once per suite. The observer appends every LBA the controller reports, and the
// tests compare that list with the sectors they took.
class CdRomReading : public cdtest::DiscSuite {
protected:
    // The initializer order is safe because cd is declared before guest, so the controller exists
    // before guest binds its reference to it.
    CdRomReading() : cd(&disc->disc), guest(cd) {
        cd.speed = 16;
        cd.sectorObserver = [this](u32 lba) { observed.push_back(lba); };
    }

    // The location is sent as BCD minutes, seconds and frames. For example, msf(16) gives a = 166,
    // so the bytes are {0x00, 0x02, 0x16}. A failed ASSERT only leaves this helper, and the
    // calling test keeps running.
    void setloc(u32 lba) {
        guest.send(0x02, msf(lba));
        ASSERT_EQ(guest.wait(), (Irq{3, {0x02}}));
    }
    // Only the interrupt number is checked here, because the status byte that comes back depends
    // on what the drive was doing.
    void setmode(u8 mode) {
        guest.send(0x0E, {mode});
        ASSERT_EQ(guest.wait().number, 3);
    }

    psx::CdRom cd;
    Guest guest;
    std::vector<u32> observed;
};

TEST_F(CdRomReading, ReadNDeliversTheVolumeDescriptorOnTime) {
    setloc(16);
    const u64 start = cd.clock;
    // The command's response comes 20000 cycles after it is written. It is still missing after
    // 19999 cycles and flagged as INT3 after the next cycle.
    guest.send(0x06);  // ReadN
    cd.tick(19999);
    EXPECT_EQ(guest.flags(), 0);
    cd.tick(1);
    EXPECT_EQ(guest.flags(), 3);
    EXPECT_EQ(guest.response(), std::vector<u8>{0x42});

    // The first sector is queued 25000 cycles after the command, but waits for the
    // acknowledge of the first response.
    cd.tick(4999);
    // At 24999 cycles from the command, no sector has been queued yet.
    EXPECT_TRUE(cd.events.empty());
    cd.tick(1);
    EXPECT_EQ(cd.events.size(), 1u);
    EXPECT_EQ(guest.flags(), 3);
    // A queued sector is not delivered while INT3 is still flagged, and the observer has not
    // fired.
    EXPECT_TRUE(observed.empty());
    // The acknowledge is what lets the queued sector raise INT1 and reach the observer.
    guest.ack();
    EXPECT_EQ(guest.take(), (Irq{1, {0x42}}));
    EXPECT_EQ(observed, std::vector<u32>{16});

    // Mode 0 gives 2048 user bytes. Sector 16 is the ISO 9660 volume descriptor, so it starts with
    // type 1 and "CD001".
    const std::vector<u8> data = guest.sectorByDma();
    ASSERT_EQ(data.size(), 2048u);
    EXPECT_EQ(data, disctest::userData(disc->disc, 16));
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(std::string(data.begin() + 1, data.begin() + 6), "CD001");

    // Then one sector every 451584 / 16 = 28224 cycles.
    cd.tick(start + 25000 + 28224 - 1 - cd.clock);
    // The tick above counts from the command's start and not from the late acknowledge. So the
    // second sector follows the first at a fixed 28224-cycle period.
    EXPECT_EQ(guest.flags(), 0);
    cd.tick(1);
    EXPECT_EQ(guest.take(), (Irq{1, {0x42}}));
    EXPECT_EQ(observed, (std::vector<u32>{16, 17}));
    EXPECT_EQ(cd.sectorsRead, 2u);
}

TEST_F(CdRomReading, SetmodeSelectsSectorSizeAndSpeed) {
    // In the mode byte, bit 0x20 selects 2340-byte sectors and bit 0x80 halves the period from
    // 28224 to 14112 cycles. Each combination uses its own controller so that no state carries
    // over.
    struct Case {
        u8 mode;
        size_t size;
        u64 period;
    } cases[] = {{0x00, 2048, 28224}, {0x20, 2340, 28224}, {0x80, 2048, 14112}, {0xA0, 2340, 14112}};
    const std::vector<u8> user = disctest::userData(disc->disc, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        psx::CdRom cd(&disc->disc);
        cd.speed = 16;
        Guest guest(cd);
        // All three commands are sent without waiting, and their three INT3 responses come in
        // order before the first INT1.
        guest.send(0x0E, {c.mode});
        guest.send(0x02, msf(16));
        guest.send(0x06);
        EXPECT_EQ(guest.wait().number, 3);
        EXPECT_EQ(guest.wait().number, 3);
        EXPECT_EQ(guest.wait(), (Irq{3, {0x42}}));
        EXPECT_EQ(guest.wait().number, 1);
        // Right after the first INT1 is taken, the next sector is exactly one period away.
        EXPECT_EQ(cd.cyclesToNextEvent(), std::optional<u64>(c.period));
        const std::vector<u8> data = guest.sectorByDma();
        ASSERT_EQ(data.size(), c.size);
        if (c.size == 2340) {
            // The header holds the sector's BCD address 00:02:16, then mode byte 2, then an 8-byte
            // subheader. It is followed by 2048 user bytes and 280 zero bytes: 12 + 2048 + 280 =
            // 2340.
            const std::vector<u8> header = {0x00, 0x02, 0x16, 0x02, 0, 0, 8, 0, 0, 0, 8, 0};
            EXPECT_EQ(std::vector<u8>(data.begin(), data.begin() + 12), header);
            EXPECT_EQ(std::vector<u8>(data.begin() + 12, data.begin() + 12 + 2048), user);
            EXPECT_EQ(std::vector<u8>(data.begin() + 2060, data.end()), std::vector<u8>(280, 0));
        } else {
            EXPECT_EQ(data, user);
        }
        EXPECT_EQ(guest.wait().number, 1);
    }
}

TEST_F(CdRomReading, WholeFileComesBackThroughConsecutiveSectors) {
    const u32 extent = disc->extent("\\DATA\\FILE.BIN");
    // kFileSize is 5 * 2048 + 1000 = 11240 bytes, which rounds up to 6 sectors.
    const u32 sectors = (TestDisc::kFileSize + 2047) / 2048;
    setloc(extent);
    guest.send(0x06);
    ASSERT_EQ(guest.wait(), (Irq{3, {0x42}}));
    std::vector<u8> bytes;
    // Only whole sectors are collected, so six reads give 12288 bytes, which are trimmed to the
    // file's size later.
    while (bytes.size() < TestDisc::kFileSize) {
        ASSERT_EQ(guest.wait(), (Irq{1, {0x42}}));
        const std::vector<u8> data = guest.sectorByDma();
        ASSERT_EQ(data.size(), 2048u);
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    guest.send(0x09);  // Pause
    // A sector may have been queued before the Pause; its interrupt comes first.
    Irq irq = guest.wait();
    while (irq.number == 1) irq = guest.wait();
    // The INT1 interrupts drained above came from sectors that were still in flight. After them,
    // Pause answers with INT3 and then INT2, whose stat byte 0x02 has dropped the reading bit 0x40
    // that the earlier 0x42 showed.
    EXPECT_EQ(irq, (Irq{3, {0x42}}));
    EXPECT_EQ(guest.wait(), (Irq{2, {0x02}}));
    EXPECT_FALSE(cd.reading);
    // A wait that runs out returns interrupt number 0, which shows that nothing more arrives after
    // Pause.
    EXPECT_EQ(guest.wait(5'000'000).number, 0);

    bytes.resize(TestDisc::kFileSize);
    EXPECT_EQ(bytes, disc->file);
    // Sectors that arrive before Pause can take the count past the file's length, but every
    // observed LBA must still follow the extent without a gap.
    ASSERT_GE(observed.size(), sectors);
    for (u32 i = 0; i < observed.size(); ++i) EXPECT_EQ(observed[i], extent + i);
}

// ReadS (0x1B) reads in mode 0x20, which gives 2340-byte sectors. After Init (0x0A), the mode is 0
// again, and ReadN returns 2048 bytes.
TEST_F(CdRomReading, InitEndsReadingAndResetsTheMode) {
    setmode(0x20);
    setloc(16);
    guest.send(0x1B);  // ReadS
    ASSERT_EQ(guest.wait(), (Irq{3, {0x42}}));
    ASSERT_EQ(guest.wait().number, 1);
    EXPECT_EQ(guest.sectorByDma().size(), 2340u);

    guest.send(0x0A);
    Irq irq = guest.wait();
    while (irq.number == 1) irq = guest.wait();
    EXPECT_EQ(irq, (Irq{3, {0x02}}));
    EXPECT_EQ(guest.wait(), (Irq{2, {0x02}}));
    EXPECT_EQ(guest.wait(5'000'000).number, 0);
    EXPECT_EQ(cd.mode, 0);

    setloc(16);
    guest.send(0x06);
    ASSERT_EQ(guest.wait().number, 3);
    ASSERT_EQ(guest.wait().number, 1);
    EXPECT_EQ(guest.sectorByDma().size(), 2048u);
}

TEST_F(CdRomReading, ReadingPastTheEndAnswersWithASeekError) {
    // The valid LBAs run from 0 to end - 1.
    const u32 end = disc->disc.sectorCount;
    const Irq seekError{5, {0x06, 0x04}};

    // Running off the end: the last two sectors, then the error, and reading stops.
    setloc(end - 2);
    guest.send(0x06);
    ASSERT_EQ(guest.wait(), (Irq{3, {0x42}}));
    EXPECT_EQ(guest.wait().number, 1);
    EXPECT_EQ(guest.wait().number, 1);
    EXPECT_EQ(guest.wait(), seekError);
    EXPECT_FALSE(cd.reading);
    EXPECT_EQ(cd.stat, 0x02);
    // After the error, no sector is loaded and no event stays scheduled.
    EXPECT_TRUE(guest.sectorByDma().empty());
    EXPECT_EQ(guest.wait(5'000'000).number, 0);
    EXPECT_TRUE(cd.events.empty());

    // Setloc far past the end (an address before 00:02:00 wraps there too).
    for (const std::vector<u8>& where : {msf(end), std::vector<u8>{0x99, 0x59, 0x74}, std::vector<u8>{0, 0, 0}}) {
        // The three targets are the first LBA past the end, the largest BCD address 99:59:74, and
        // 00:00:00, which lies before the 150-sector offset that msf adds. ReadN and SeekL (0x15)
        // both fail, but SeekL's INT3 carries 0x02 rather than 0x42.
        guest.send(0x02, where);
        ASSERT_EQ(guest.wait().number, 3);
        guest.send(0x06);
        EXPECT_EQ(guest.wait(), (Irq{3, {0x42}}));
        EXPECT_EQ(guest.wait(), seekError);
        guest.send(0x15);  // SeekL
        EXPECT_EQ(guest.wait(), (Irq{3, {0x02}}));
        EXPECT_EQ(guest.wait(), seekError);
    }
    EXPECT_EQ(guest.wait(5'000'000).number, 0);

    // The controller still reads afterwards.
    setloc(16);
    guest.send(0x06);
    ASSERT_EQ(guest.wait().number, 3);
    ASSERT_EQ(guest.wait().number, 1);
    EXPECT_EQ(guest.sectorByDma(), disctest::userData(disc->disc, 16));
}

TEST(CdRomNoDisc, ReadsFailWithASeekError) {
    // The controller is built without a disc. It accepts Setloc, but ReadN fails with the same
    // seek error, and the data port reads 0.
    psx::CdRom cd;
    Guest guest(cd);
    guest.send(0x02, msf(16));
    EXPECT_EQ(guest.wait().number, 3);
    guest.send(0x06);
    EXPECT_EQ(guest.wait(), (Irq{3, {0x42}}));
    EXPECT_EQ(guest.wait(), (Irq{5, {0x06, 0x04}}));
    EXPECT_EQ(guest.wait(1'000'000).number, 0);
    EXPECT_EQ(cd.readDataWord(), 0u);
}

TEST_F(CdRomReading, SectorsWaitingForTheGuestAreBoundedAndNoneIsLost) {
    cd.speed = 1000;  // a sector every 1000 cycles
    setloc(0);
    guest.send(0x06);
    // At 1000 cycles per sector, these 10 million cycles would make 10000 sectors if nothing
    // bounded the queue.
    cd.tick(10'000'000);  // the guest does not acknowledge for a long time
    EXPECT_LE(cd.pendingSectors(), psx::CdRom::kMaxPendingSectors);
    EXPECT_LE(cd.events.size(), psx::CdRom::kMaxPendingSectors + 1);
    const auto nextEvent = cd.cyclesToNextEvent();
    ASSERT_TRUE(nextEvent.has_value());
    // A next event of 0 means a sector is already due but still blocked.
    EXPECT_EQ(*nextEvent, 0u);

    // The INT3 of ReadN has been flagged all along, so take() finds it without ticking.
    EXPECT_EQ(guest.take(), (Irq{3, {0x42}}));
    for (u32 i = 0; i < 150; ++i) {
        ASSERT_EQ(guest.wait().number, 1) << i;
        EXPECT_EQ(guest.sectorByDma(), disctest::userData(disc->disc, i)) << i;
    }
    // Sectors 0 to 149 are delivered in order with none skipped. The observer fires only on
    // delivery, so the count matches the sectors taken exactly.
    for (u32 i = 0; i < observed.size(); ++i) ASSERT_EQ(observed[i], i);
    EXPECT_EQ(observed.size(), 150u);
}

TEST_F(CdRomReading, NextEventTimeCoversQueueAndStream) {
    // An idle controller has no next event.
    EXPECT_FALSE(cd.cyclesToNextEvent().has_value());
    setloc(16);
    guest.send(0x06);
    EXPECT_EQ(cd.cyclesToNextEvent(), std::optional<u64>(20000));
    cd.tick(20000);
    guest.take();
    EXPECT_EQ(cd.cyclesToNextEvent(), std::optional<u64>(5000));  // the first sector
    cd.tick(5000);
    EXPECT_EQ(guest.flags(), 1);
    EXPECT_EQ(cd.cyclesToNextEvent(), std::optional<u64>(28224));  // the next sector
    cd.tick(28224);  // queued behind the unacknowledged one: due now
    // The second sector is due once its period has passed, but it stays queued behind the first,
    // which has not been acknowledged.
    EXPECT_EQ(cd.cyclesToNextEvent(), std::optional<u64>(0));
    guest.send(0x09);  // Pause: the stream stops, its responses are queued
    guest.ack();
    EXPECT_EQ(guest.take().number, 1);
    // Once the acknowledge has let the queued sector out, only the Pause response is left, 20000
    // cycles out, which is the same delay the first ReadN response took.
    EXPECT_EQ(cd.cyclesToNextEvent(), std::optional<u64>(20000));
}

}  // namespace
