// The register window as the guest sees it: status bits, FIFO limits, interrupt enable
// and acknowledge, the request register and DMA words.
#include "tests/cdrom/cdrom_test_support.h"

namespace {

using cdtest::Guest;
using cdtest::kInterrupt;
using cdtest::kParameter;
using cdtest::kStatus;

TEST(CdRomRegisters, StatusAndInterruptRegistersAfterReset) {
    psx::CdRom cd;
    Guest guest(cd);
    EXPECT_EQ(cd.readRegister(kStatus), 0x18);  // parameter FIFO empty and not full
    EXPECT_EQ(cd.readRegister(kInterrupt), 0xFF);  // enable mask 0x1F
    EXPECT_EQ(cd.readRegister(0x1F801801), 0);  // empty response FIFO
    EXPECT_EQ(cd.readRegister(0x1F801802), 0);  // empty data FIFO
    EXPECT_EQ(cd.readDataWord(), 0u);
    guest.bank(1);
    EXPECT_EQ(cd.readRegister(kStatus), 0x19);
    EXPECT_EQ(cd.readRegister(kInterrupt), 0xE0);
    EXPECT_FALSE(cd.irqLine);
}

TEST(CdRomRegisters, ParameterFifoHoldsSixteenBytesAndClearsOnAcknowledge) {
    psx::CdRom cd;
    Guest guest(cd);
    guest.bank(0);
    for (int i = 0; i < 15; ++i) cd.writeRegister(kParameter, static_cast<u8>(i));
    EXPECT_EQ(cd.readRegister(kStatus), 0x10);
    cd.writeRegister(kParameter, 15);
    EXPECT_EQ(cd.readRegister(kStatus), 0x00);  // not empty, full
    for (int i = 0; i < 100; ++i) cd.writeRegister(kParameter, 0xEE);
    EXPECT_EQ(cd.parameters.size(), psx::CdRom::kParameterFifoSize);
    EXPECT_EQ(cd.parameters.back(), 15);

    guest.ack(0x07);
    EXPECT_EQ(cd.parameters.size(), 16u);
    guest.ack(0x40);
    guest.bank(0);
    EXPECT_EQ(cd.readRegister(kStatus), 0x18);
}

TEST(CdRomRegisters, InterruptLineFollowsEnableAndFlags) {
    psx::CdRom cd;
    Guest guest(cd);
    guest.send(0x01);
    cd.tick(20000);
    EXPECT_TRUE(cd.irqLine);
    guest.bank(1);
    EXPECT_EQ(cd.readRegister(kInterrupt), 0xE3);
    guest.bank(0);
    EXPECT_EQ(cd.readRegister(kStatus), 0x38);  // response waiting

    guest.bank(1);
    cd.writeRegister(0x1F801802, 0x00);  // enable nothing
    EXPECT_FALSE(cd.irqLine);
    EXPECT_EQ(guest.flags(), 3);
    cd.writeRegister(0x1F801802, 0xFF);
    EXPECT_TRUE(cd.irqLine);
    EXPECT_EQ(cd.irqEnable, 0x1F);
    guest.ack(0x01);  // clears only bit 0 of the 3
    EXPECT_EQ(guest.flags(), 2);
    EXPECT_TRUE(cd.irqLine);
    guest.ack(0x1F);
    EXPECT_FALSE(cd.irqLine);
}

TEST(CdRomRegisters, RequestRegisterAndDataReads) {
    psx::CdRom cd;
    Guest guest(cd);
    for (int i = 0; i < 2048; ++i) cd.sectorBuffer.push_back(static_cast<u8>(i * 7));

    guest.bank(0);
    cd.writeRegister(kInterrupt, 0x80);
    ASSERT_EQ(cd.dataFifo.size(), 2048u);
    EXPECT_EQ(cd.readRegister(kStatus) & 0x40, 0x40);
    for (int i = 0; i < 1948; ++i) ASSERT_EQ(cd.readRegister(0x1F801802), static_cast<u8>(i * 7));

    // 100 bytes unread: a new request leaves the FIFO alone.
    cd.sectorBuffer.assign(2048, 0x55);
    cd.writeRegister(kInterrupt, 0x80);
    EXPECT_EQ(cd.dataPos, 1948u);
    EXPECT_EQ(cd.readRegister(0x1F801802), static_cast<u8>(1948 * 7));
    for (int i = 1949; i < 2046; ++i) cd.readRegister(0x1F801802);

    // Two bytes left: they fill the low half of the word.
    const u32 expected = static_cast<u8>(2046 * 7) | static_cast<u8>(2047 * 7) << 8;
    EXPECT_EQ(cd.readDataWord(), expected);
    EXPECT_EQ(cd.dataPos, 2048u);
    EXPECT_EQ(cd.readDataWord(), 0u);
    EXPECT_EQ(cd.readRegister(0x1F801802), 0);
    EXPECT_EQ(cd.readRegister(kStatus) & 0x40, 0);

    cd.writeRegister(kInterrupt, 0x80);  // everything read: the next sector comes in
    EXPECT_EQ(cd.readRegister(0x1F801802), 0x55);
    cd.writeRegister(kInterrupt, 0x00);
    EXPECT_TRUE(cd.dataFifo.empty());
    EXPECT_EQ(cd.dataPos, 0u);
    EXPECT_EQ(cd.readRegister(kStatus) & 0x40, 0);
}

TEST(CdRomRegisters, WritesToUnusedBanksChangeNothing) {
    psx::CdRom cd;
    Guest guest(cd);
    for (u8 bank : {1, 2, 3}) {
        guest.bank(bank);
        cd.writeRegister(0x1F801801, 0x01);  // not a command outside bank 0
        if (bank != 1) {
            cd.writeRegister(0x1F801802, 0x00);
            cd.writeRegister(0x1F801803, 0x00);
        }
    }
    cd.tick(1'000'000);
    EXPECT_TRUE(cd.events.empty());
    EXPECT_EQ(cd.irqEnable, 0x1F);
    EXPECT_EQ(cd.commandCounts[1], 0u);
}

}  // namespace
