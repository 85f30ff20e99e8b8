// GTE register file and commands (plain register store until the full GTE lands).
#include "console/cpu/cpu.h"

namespace r3000 {

u32 Cpu::gteCommand(u32 command) { return gteControl[31]; }
u32 Cpu::gteReadData(u32 reg) { return gteData[reg & 31]; }
u32 Cpu::gteReadControl(u32 reg) { return gteControl[reg & 31]; }
void Cpu::gteWriteData(u32 reg, u32 value) { gteData[reg & 31] = value; }
void Cpu::gteWriteControl(u32 reg, u32 value) { gteControl[reg & 31] = value; }

}  // namespace r3000
