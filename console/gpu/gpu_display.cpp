// GP1 display control and GPUSTAT.
#include "console/gpu/gpu.h"

namespace psx {

// Only GP1 commands 0x00 to 0x1F have any effect, because a word above 0x1FFFFFFF returns at once.
// The top byte then selects the command, and the low 24 bits are its parameter.
void Gpu::writeGp1(u32 word) {
    if (word > 0x1FFFFFFF) return;
    switch (word >> 24) {
    // A full reset turns the display off and clears the FIFO and any pending transfer. It also
    // zeroes the texture window, draw offset and mask bits, and sets the drawing area to the whole
    // 1024x512 VRAM, 0..1023 by 0..511.
    case 0x00:
        displayEnabled = false;
        dmaDirection = 0;
        resetFifo();
        transferMode = GpuTransfer::kNone;
        setDrawMode(0);
        texWindowMaskX = texWindowMaskY = texWindowOffsetX = texWindowOffsetY = 0;
        drawLeft = 0;
        drawTop = 0;
        drawRight = 1023;
        drawBottom = 511;
        drawOffsetX = drawOffsetY = 0;
        maskSet = maskCheck = false;
        break;
    case 0x01:
        resetFifo();
        transferMode = GpuTransfer::kNone;
        break;
    case 0x03:
        // Bit 0 set means display off, so the flag is its inverse.
        displayEnabled = (word & 1) == 0;
        break;
    case 0x04:
        dmaDirection = word & 3;
        break;
    case 0x05: {
        const u32 x = word & 0x3FF;
        const u32 y = (word >> 10) & 0x1FF;
        // A display-start record is queued only when a host renderer is on and the start really
        // moves. It carries the current display size, and rectColor holds the vblank count at the
        // moment of the change.
        if (hostRenderer && (x != displayX || y != displayY)) {
            GpuCmd cmd = GpuCmd::blank(GpuCmdKind::kDisplayStart);
            cmd.rect = {static_cast<i16>(x), static_cast<i16>(y), static_cast<u16>(displayWidth),
                        static_cast<u16>(displayHeight)};
            cmd.rectColor = static_cast<u32>(vblankCount);
            drawList.push_back(cmd);
            ++displayStartChanges;
        }
        displayX = x;
        displayY = y;
        noteDisplayArea(static_cast<i32>(x), static_cast<i32>(y), static_cast<i32>(displayWidth),
                        static_cast<i32>(displayHeight));
        break;
    }
    case 0x08: {
        static constexpr u32 kWidths[4] = {256, 320, 512, 640};
        // Bit 6 overrides bits 0-1 with width 368. Otherwise bits 0-1 index kWidths. For example,
        // word 0x08000001 gives 320 by 240, and 0x08000045 gives 368 by 480.
        displayWidth = (word & 0x40) ? 368 : kWidths[word & 3];
        displayHeight = (word & 0x04) ? 480 : 240;
        pal = (word >> 3) & 1;
        display24Bit = (word >> 4) & 1;
        interlaced = (word >> 5) & 1;
        break;
    }
    default:
        // Only the low nibble picks the query. 2 packs the texture window as 5-bit fields at bits
        // 0, 5, 10 and 15. 3 and 4 pack the area corners as y << 10 | x. 7 returns the constant 2.
        // Any other nibble leaves infoLatch unchanged.
        if ((word >> 24) >= 0x10) {  // 0x10-0x1F: information
            switch (word & 0xF) {
            case 2:
                infoLatch = texWindowMaskX | texWindowMaskY << 5 | texWindowOffsetX << 10 | texWindowOffsetY << 15;
                break;
            case 3:
                infoLatch = static_cast<u32>(drawTop) << 10 | static_cast<u32>(drawLeft);
                break;
            case 4:
                infoLatch = static_cast<u32>(drawBottom) << 10 | static_cast<u32>(drawRight);
                break;
            case 5:
                // Each offset is kept as an 11-bit two's complement field, so an X offset of -1
                // reads back as 0x7FF in bits 0-10.
                infoLatch = (static_cast<u32>(drawOffsetY) & 0x7FF) << 11 | (static_cast<u32>(drawOffsetX) & 0x7FF);
                break;
            case 7:
                infoLatch = 2;
                break;
            default:
                break;
            }
        }
        break;  // 0x02, 0x06, 0x07, 0x09-0x0F: no effect
    }
}

// GPUSTAT is rebuilt from the current state on every read.
u32 Gpu::readStatus() const {
    // The width code is 0 for 256, 1 for 320 and 368, 2 for 512 and 3 for 640. Width 368 is
    // reported separately in bit 16.
    u32 widthBits = 1;
    if (displayWidth == 256) widthBits = 0;
    if (displayWidth == 512) widthBits = 2;
    if (displayWidth == 640) widthBits = 3;
    // Bit 27 is set only while a VRAM-to-CPU transfer is pending.
    const u32 readReady = transferMode == GpuTransfer::kFromVram ? 1 : 0;
    u32 dmaRequest = 0;
    // Bit 25 depends on the DMA direction. Direction 0 gives 0, directions 1 and 2 give 1, and
    // direction 3 mirrors readReady.
    if (dmaDirection == 1) dmaRequest = 1;
    if (dmaDirection == 2) dmaRequest = 1;  // ready for DMA blocks, always
    if (dmaDirection == 3) dmaRequest = readReady;
    // Bits 13, 26 and 28 always read 1. Bit 23 is set while the display is disabled, and bit 31
    // takes the low bit of oddLine.
    return texPageX | texPageY << 4 | blendMode << 5 | texDepth << 7 | u32{dither} << 9 | u32{drawToDisplay} << 10 |
           u32{maskSet} << 11 | u32{maskCheck} << 12 | 1u << 13 | u32{textureDisable} << 15 |
           u32{displayWidth == 368} << 16 | widthBits << 17 | u32{displayHeight == 480} << 19 | u32{pal} << 20 |
           u32{display24Bit} << 21 | u32{interlaced} << 22 | u32{!displayEnabled} << 23 | dmaRequest << 25 |
           1u << 26 | readReady << 27 | 1u << 28 | dmaDirection << 29 | (oddLine & 1) << 31;
}

}  // namespace psx
