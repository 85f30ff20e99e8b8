// Native ticks that leave the device update for later against ticks that update every time:
// the same machine after every slice, the same sound, the same texts.
#include <gtest/gtest.h>

#include <string>

#include "tests/native/native_run.h"

namespace {

struct DeviceRun {
    bool installed = false;
    std::string slices;  // the device state after each slice
    std::string tty;
    std::string stop;
    std::string sound;
    Sha256::Digest ram{};
};

void put(std::string& out, u64 v) { out += std::to_string(v) + ' '; }

DeviceRun runWithDevices(const std::string& name, bool defer, bool counters) {
    DeviceRun o;
    psx::Platform m;
    m.deferDeviceUpdates = defer;
    m.ttyOutput = [&o](const std::string& text) { o.tty += text; };
    m.spu.sampleSink = [&o](i16 left, i16 right) {
        o.sound.append(reinterpret_cast<const char*>(&left), sizeof left);
        o.sound.append(reinterpret_cast<const char*>(&right), sizeof right);
    };
    if (!m.loadExecutableFile(nativetest::guestPath(name))) return o;
    const psx::NativeTable* table = nativetest::tableOf(name);
    o.installed = table != nullptr && m.installNativeCode(*table);
    if (counters) {
        // All three root counters with interrupts at a target or at 0xFFFF, on each clock
        // source; nothing in the guest acknowledges them.
        const u32 setup[3][2] = {{3001, 0x0058}, {7, 0x0170}, {10000, 0x0258}};
        for (u32 n = 0; n < 3; ++n) {
            m.write32(0x1F801108 + 16 * n, setup[n][0]);
            m.write32(0x1F801104 + 16 * n, setup[n][1]);
        }
    }
    // Slices of the game's size, some of them cut short at vertical blanks.
    m.yieldAtVblank = true;
    for (int n = 0; n < 300 && o.stop.empty(); ++n) {
        o.stop = m.run(n % 7 == 3 ? 997 : 20000);
        std::string& s = o.slices;
        put(s, m.cpu.instructions);
        put(s, m.cycles);
        put(s, m.lastDeviceUpdate);
        put(s, m.irqStatus);
        put(s, m.irqMask);
        put(s, m.cpu.cop0[13]);
        put(s, m.frameCount);
        put(s, m.nextVblank);
        put(s, m.spuCycleRest);
        put(s, m.spu.sampleCount);
        put(s, m.cdrom.clock);
        for (u64 count : m.irqCounts) put(s, count);
        for (const psx::RootCounter& c : m.timers) {
            put(s, c.value);
            put(s, c.mode);
            put(s, c.target);
            put(s, c.prescalerRest);
            put(s, c.irqLatch);
        }
        s += '\n';
    }
    o.ram = Sha256::hash(m.ram.data(), m.ram.size());
    return o;
}

void expectSameRuns(const DeviceRun& deferred, const DeviceRun& everyTick) {
    ASSERT_TRUE(deferred.installed);
    ASSERT_FALSE(everyTick.slices.empty());
    EXPECT_EQ(deferred.slices, everyTick.slices);
    EXPECT_EQ(deferred.tty, everyTick.tty);
    EXPECT_EQ(deferred.stop, everyTick.stop);
    EXPECT_EQ(deferred.sound, everyTick.sound);
    EXPECT_EQ(deferred.ram, everyTick.ram);
}

class NativeDevices : public ::testing::TestWithParam<const char*> {};

TEST_P(NativeDevices, DeferredUpdatesLeaveTheSameMachineAsUpdatesAtEveryTick) {
    expectSameRuns(runWithDevices(GetParam(), true, false), runWithDevices(GetParam(), false, false));
}

// Long runs of translated code between the counters' targets and wraps.
TEST(NativeDevices, RootCountersReachTheirTargetsAtTheSameTicks) {
    expectSameRuns(runWithDevices("bench_mix", true, true), runWithDevices("bench_mix", false, true));
}

// Root counter interrupts and reads (timer_poll reads them from translated code), vertical
// blanks, the CD-ROM, the card, sound.
INSTANTIATE_TEST_SUITE_P(Programs, NativeDevices,
                         ::testing::Values("timer_events", "vblank_count", "cdrom_read", "card_files", "spu_tone",
                                           "bench_mix", "timer_poll"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
