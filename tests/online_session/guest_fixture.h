// A machine with the American release's addresses and hand-written game objects in its RAM.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "console/machine/platform.h"
#include "console/machine/release.h"
#include "online/online_session.h"

class GuestFixture : public ::testing::Test {
protected:
    static constexpr u32 kPlayer = 0x80100000;
    static constexpr u32 kEntry = 0x80040000;
    static constexpr u32 kRecord = 0x80120000;

    void SetUp() override {
        psx::setCurrentRelease(&psx::kReleaseNtscU);
        m.cpu.gpr[29] = 0x801FFF00;  // a stack for guest calls
        session = std::make_unique<OnlineSession>(m);
    }
    void TearDown() override {
        session.reset();
        psx::setCurrentRelease(nullptr);
    }

    // A live object of the player's kind at `a`.
    void makeObject(u32 a) {
        namespace go = guest_object;
        m.write32(a + go::kFirst, 1);
        m.write32(a + go::kType, 3);
        m.write32(a + go::kRecord, kRecord);
        m.write32(a + go::kEntry, kEntry);
        m.write32(a + go::kSelf, a);
        m.write32(a + go::kParent, psx::kReleaseNtscU.playerType);
        for (u32 i = 0; i < 3; ++i) m.write32(a + go::kScale + 4 * i, 4096);
    }
    void makePlayer() {
        makeObject(kPlayer);
        m.write32(kPlayer + guest_object::kField5, kPlayer);
        m.write32(psx::kReleaseNtscU.playerPointer, kPlayer);
    }
    // A group of `type` (frame count in the upper half) at `a`.
    void makeGroup(u32 a, u32 type, u32 frames = 0) { m.write32(a, frames << 16 | type); }

    psx::Platform m;
    std::unique_ptr<OnlineSession> session;
};
