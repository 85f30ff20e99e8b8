// Loader of the boot executable (PS-X EXE): header, text, registers, release choice.
#include <algorithm>
#include <cstring>

#include "console/machine/platform.h"
#include "platform/files.h"

namespace psx {

namespace {

constexpr size_t kHeaderSize = 2048;

// Reads a header word in host byte order through memcpy, so the offset needs no alignment. Callers
// pass offsets below 0x38, which lie inside the 2048 bytes already checked.
u32 headerWord(const std::vector<u8>& image, size_t offset) {
    u32 v;
    std::memcpy(&v, image.data() + offset, 4);
    return v;
}

}  // namespace

bool Platform::loadExecutableFile(const std::string& path) {
    std::vector<u8> image;
    std::string error;
    // A failed read returns false and drops the error text.
    if (!zt::readWholeFile(path, image, error)) return false;
    return loadExecutable(image);
}

bool Platform::loadExecutable(const std::vector<u8>& image) {
    // A short image or a wrong magic is refused before any machine state changes.
    if (image.size() < kHeaderSize) return false;
    if (std::memcmp(image.data(), "PS-X EXE", 8) != 0) return false;

    const u32 initialPc = headerWord(image, 0x10);
    const u32 initialGp = headerWord(image, 0x14);
    const u32 textAddress = headerWord(image, 0x18);
    const u32 textSize = headerWord(image, 0x1C);
    const u32 stackBase = headerWord(image, 0x30);
    const u32 stackSize = headerWord(image, 0x34);
    // The stack top is base plus size, so a base of 0x801F0000 with a size of 0x8000 gives
    // 0x801F8000. A zero base falls back to the fixed default.
    const u32 initialSp = stackBase != 0 ? stackBase + stackSize : 0x801FFFF0u;

    // The release is chosen by its entry pc. Any other pc keeps the current release, which is the
    // constructor's or the one from the last load.
    if (initialPc == kReleaseNtscU.entryPc) {
        release = &kReleaseNtscU;
    } else if (initialPc == kReleasePal.entryPc) {
        release = &kReleasePal;
    }
    setCurrentRelease(release);

    // The stubs are rebuilt for the release, and the span refresh must follow because the CPU
    // consults its execution hook only inside that span.
    stubbedFunctions.clear();
    for (u32 address : release->returnZeroRoutines) stubbedFunctions[address] = 0;
    refreshExecHookSpan();

    vblankPeriod = release->cyclesPerFrame;
    nextVblank = release->cyclesPerFrame;

    // Text past the end of RAM is clipped.
    const u32 start = textAddress & cpu.ramMask;
    size_t length = std::min<size_t>(image.size() - kHeaderSize, textSize);
    length = std::min<size_t>(length, ramSize() - start);
    std::memcpy(ram.data() + start, image.data() + kHeaderSize, length);

    // Only above 2 MB is the RAM size stored in the release's variable, with its address forced to
    // a word boundary.
    if (ramSize() > (2u << 20)) {
        const u32 at = release->ramSizeVariable & cpu.ramMask & ~3u;
        const u32 size = ramSize();
        std::memcpy(ram.data() + at, &size, 4);
    }

    cpu.gpr[28] = initialGp;
    // A stack top set by setRamSize overrides the header's stack; sp and fp start equal.
    const u32 sp = bigRamStackTop != 0 ? bigRamStackTop : initialSp;
    cpu.gpr[29] = sp;
    cpu.gpr[30] = sp;
    cpu.pc = initialPc;
    cpu.nextPc = initialPc + 4;
    cpu.pendingLoad = {};
    cpu.busError = false;
    return true;
}

}  // namespace psx
