// VRAM operations: CPU-to-VRAM and VRAM-to-CPU transfers, fills and VRAM copies.
#include "console/gpu/gpu.h"

namespace psx {

// Writes the two 16-bit pixels packed in one data word, low half first, at consecutive positions
// of the transfer rectangle. Columns wrap at 1024 and rows at 512. With mask checking on, a pixel
// whose bit 15 is set keeps its value; with mask set, bit 15 is forced on. In a 3-wide rectangle,
// position 4 lands at column transferX+1 of row transferY+1.
void Gpu::takeTransferWord(u32 word) {
    const u32 total = transferWidth * transferHeight;
    const u16 forced = maskSet ? 0x8000 : 0;
    for (int half = 0; half < 2; ++half) {
        const u32 p = transferPos;
        const u32 row = (transferY + p / transferWidth) & 0x1FF;
        const u32 column = (transferX + p % transferWidth) & 0x3FF;
        u16& target = vram[row * kVramWidth + column];
        if (!(maskCheck && (target & 0x8000))) target = static_cast<u16>(half ? word >> 16 : word) | forced;
        // The transfer ends as soon as the last pixel lands, even mid-word, so the upper half of
        // an odd-sized final word is dropped. The renderer is then told which area changed.
        if (++transferPos >= total) {
            transferMode = GpuTransfer::kNone;
            emitVramUpload(static_cast<i32>(transferX), static_cast<i32>(transferY), static_cast<i32>(transferWidth),
                           static_cast<i32>(transferHeight));
            return;
        }
    }
}

// Returns the info latch when no VRAM-to-CPU transfer is active. Otherwise it packs the next two
// pixels, the first in the low half, and ends the transfer after the word that reaches
// width*height.
u32 Gpu::readData() {
    if (transferMode != GpuTransfer::kFromVram) return infoLatch;
    u32 halves[2];
    for (u32 k = 0; k < 2; ++k) {
        const u32 q = transferPos + k;
        halves[k] = pixel(transferX + q % transferWidth, transferY + q / transferWidth);
    }
    transferPos += 2;
    if (transferPos >= transferWidth * transferHeight) transferMode = GpuTransfer::kNone;
    // The word is kept in lastReadWord as well as returned, because that field is saved with the
    // state.
    lastReadWord = halves[1] << 16 | halves[0];
    return lastReadWord;
}

// Fills a rectangle with the 24-bit colour reduced to 15 bits. X is rounded down and width rounded
// up to multiples of 16, so width 17 becomes 32; both coordinates wrap around VRAM. The fill
// ignores the mask settings.
void Gpu::fillRect(u32 colorWord, u32 positionWord, u32 sizeWord) {
    const u32 x = positionWord & 0x3F0;
    const u32 y = (positionWord >> 16) & 0x1FF;
    const u32 width = ((sizeWord & 0x3FF) + 15) & ~15u;
    const u32 height = (sizeWord >> 16) & 0x1FF;
    // Each 8-bit channel keeps its top five bits: the low byte goes to bits 0-4, the middle byte
    // to bits 5-9 and the high byte to bits 10-14.
    const u16 value = static_cast<u16>(((colorWord & 0xFF) >> 3) | ((colorWord >> 8) & 0xFF) >> 3 << 5 |
                                       ((colorWord >> 16) & 0xFF) >> 3 << 10);
    for (u32 row = 0; row < height; ++row) {
        u16* line = &vram[((y + row) & 0x1FF) * kVramWidth];
        for (u32 column = 0; column < width; ++column) line[(x + column) & 0x3FF] = value;
    }
    // Only a host renderer gets a fill command, and only for a non-empty rectangle; it receives
    // the full 24-bit colour.
    if (hostRenderer && width > 0 && height > 0) {
        GpuCmd cmd = GpuCmd::blank(GpuCmdKind::kFill);
        cmd.rect = {static_cast<i16>(x), static_cast<i16>(y), static_cast<u16>(width), static_cast<u16>(height)};
        cmd.rectColor = colorWord & 0xFFFFFF;
        drawList.push_back(cmd);
    }
}

void Gpu::copyVramToVram(u32 sourceWord, u32 destinationWord, u32 sizeWord) {
    const u32 sx = sourceWord & 0x3FF;
    const u32 sy = (sourceWord >> 16) & 0x1FF;
    const u32 dx = destinationWord & 0x3FF;
    const u32 dy = (destinationWord >> 16) & 0x1FF;
    u32 width = sizeWord & 0x3FF;
    u32 height = (sizeWord >> 16) & 0x1FF;
    // A size of zero means the whole dimension, so a 0x0 size copies all 1024x512 pixels.
    if (width == 0) width = kVramWidth;
    if (height == 0) height = kVramHeight;

    // Read the whole source first, so that overlapping copies see it as it was.
    copyBuffer.resize(width * height);
    for (u32 row = 0; row < height; ++row) {
        for (u32 column = 0; column < width; ++column) copyBuffer[row * width + column] = pixel(sx + column, sy + row);
    }
    const u16 forced = maskSet ? 0x8000 : 0;
    for (u32 row = 0; row < height; ++row) {
        u16* line = &vram[((dy + row) & 0x1FF) * kVramWidth];
        for (u32 column = 0; column < width; ++column) {
            u16& target = line[(dx + column) & 0x3FF];
            if (!(maskCheck && (target & 0x8000))) target = copyBuffer[row * width + column] | forced;
        }
    }
    // The upload notice is sent only when the destination does not wrap past the right or bottom
    // edge of VRAM.
    if (dx + width <= kVramWidth && dy + height <= kVramHeight) {
        emitVramUpload(static_cast<i32>(dx), static_cast<i32>(dy), static_cast<i32>(width), static_cast<i32>(height));
    }
}

}  // namespace psx
