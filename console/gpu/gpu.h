// The emulated GPU: GP0/GP1 ports, GPUREAD and GPUSTAT, VRAM.
#pragma once
#include <vector>

#include "console/types.h"

namespace psx {

class Gpu {
public:
    Gpu();

    void writeGp0(u32 word);
    void writeGp1(u32 word);
    u32 readData();
    u32 readStatus();

    std::vector<u16> vram;  // 1024 x 512
    u32 oddLine = 0;
    u64 vblankCount = 0;
    u32 lastReadWord = 0;
    u32 statusBits = 0x14802000;
};

}  // namespace psx
