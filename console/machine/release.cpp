// Release records and the running release.
#include "console/machine/release.h"

#include "console/machine/platform.h"

namespace psx {

// The record for id 0. Its fields follow GameRelease in order: id, key, label, boot file, data
// folder, entry PC, cycles per frame and frame rate (60000/1001, about 59.94), then guest
// addresses. restoreState compares the id with header byte 9, and installNativeCode accepts only
// id 0.
const GameRelease kReleaseNtscU = {
    0, "ntsc", "NTSC-U (USA)", "KBNA_468.21", "data",
    0x80049B2C, 564480, 60000.0 / 1001.0,
    0x8001C718, 0x80018AD4, 0x8001DDC0, 0x8003A014, 0x80019800, 0x80019E08,
    0x80012170, 0x80037DC8, 0x8001384C,
    {0x80042420, 0x800426A0, 0x8004274C},
    0x8004A5CC, 0x8004A5F4,
    {0x8004A2C4, 0x8004A2D8, 0x8004A364},
    0x8006CB10, 0x8006CB20, 0x8005F3EC, 0x80060768, 0x8005DC98, 0x8005F188,
    0x800117E4, 0x800675B0,
};

// The record for id 1, with 50 frames per second and its own guest addresses.
const GameRelease kReleasePal = {
    1, "pal", "PAL (Europe)", "KBNE_735.08", "data-pal",
    0x80049DC4, 677376, 50.0,
    0x8001C850, 0x80018BF8, 0x8001E008, 0x8003A2AC, 0x80019928, 0x80019F40,
    0x80012170, 0x80038060, 0x80013950,
    {0x800426B8, 0x80042938, 0x800429E4},
    0x8004A864, 0x8004A88C,
    {0x8004A55C, 0x8004A570, 0x8004A5FC},
    0x8006CDA8, 0x8006CDB8, 0x8005F684, 0x80060A00, 0x8005DF30, 0x8005F420,
    0x800117E4, 0x80067848,
};

u8 activeReleaseId = 0;

namespace {
// The pointer is a function-local static, so it already holds &kReleaseNtscU when first read,
// whatever the start-up order. It is returned by reference so that setCurrentRelease can assign
// through it.
const GameRelease*& runningRelease() {
    static const GameRelease* running = &kReleaseNtscU;
    return running;
}
}  // namespace

bool isLiveGameObject(Platform& machine, u32 address) {
    // Range and alignment are tested first, so read32 only sees aligned addresses low enough that
    // address + 64 stays below 0x80200000. The && chain stops at the first word that fails.
    if (address < 0x80010000u || address > 0x801FFD7Fu || (address & 3) != 0) return false;
    return machine.read32(address) != 0 && machine.read32(address + 64) == address && machine.read32(address + 4) == 3;
}

const GameRelease* currentRelease() { return runningRelease(); }
void setCurrentRelease(const GameRelease* release) { runningRelease() = release; }

}  // namespace psx
