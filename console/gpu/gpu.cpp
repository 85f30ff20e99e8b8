// GPU ports (register store until the command processor lands).
#include "console/gpu/gpu.h"

namespace psx {

Gpu::Gpu() : vram(1024 * 512, 0) {}

void Gpu::writeGp0(u32 word) { (void)word; }
void Gpu::writeGp1(u32 word) { (void)word; }
u32 Gpu::readData() { return lastReadWord; }
u32 Gpu::readStatus() { return statusBits | (oddLine << 31); }

}  // namespace psx
