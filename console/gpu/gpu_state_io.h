// Save-state fields of the GPU, both directions. The draw list, labels, switches and
// per-frame records are not saved.
#pragma once
#include "console/gpu/gpu.h"
#include "console/state/state_io.h"

namespace psx {

// Serves both saving and loading through one sequence of Io calls, so a state is read back in the
// order it was written and fields must not be reordered. Each require call states bounds that the
// loaded values must meet.
template <class Io>
void transferState(Io& io, Gpu& g) {
    io.sizedBlock(g.vram);
    io.flag(g.displayEnabled);
    io.value(g.displayX);
    io.value(g.displayY);
    io.value(g.displayWidth);
    io.value(g.displayHeight);
    io.flag(g.display24Bit);
    io.flag(g.interlaced);
    io.flag(g.pal);
    // The display origin must lie inside the 1024x512 VRAM, and the display size may not exceed
    // it.
    io.require(g.displayX < 1024 && g.displayY < 512 && g.displayWidth <= 1024 && g.displayHeight <= 512);

    io.value(g.commandCount);
    io.value(g.primitiveCount);
    io.value(g.ignoredCount);

    // The FIFO is bounded twice: by kStateVectorLimit while it is read, and by the tighter
    // 1024-word check below.
    io.vector(g.fifo, kStateVectorLimit);
    io.value(g.wordsNeeded);
    io.flag(g.inPolyline);
    // A command never collects more than a polyline's worth of words.
    io.require(g.fifo.size() <= 1024 && g.wordsNeeded <= 1024);

    io.value(g.transferMode);
    io.value(g.transferX);
    io.value(g.transferY);
    io.value(g.transferWidth);
    io.value(g.transferHeight);
    io.value(g.transferPos);
    io.value(g.lastReadWord);
    io.require(g.transferMode <= GpuTransfer::kFromVram);
    // Transfer geometry is checked only while a transfer is active. transferPos may equal
    // width*height, so a 4x2 transfer allows positions 0 through 8.
    if (g.transferMode != GpuTransfer::kNone) {
        io.require(g.transferWidth >= 1 && g.transferWidth <= 1024 && g.transferHeight >= 1 &&
                   g.transferHeight <= 512 && g.transferX < 1024 && g.transferY < 512 &&
                   g.transferPos <= g.transferWidth * g.transferHeight);
    }

    io.value(g.texPageX);
    io.value(g.texPageY);
    io.value(g.blendMode);
    io.value(g.texDepth);
    io.require(g.blendMode <= 3 && g.texDepth <= 3);
    io.flag(g.dither);
    io.flag(g.drawToDisplay);
    io.flag(g.textureDisable);
    io.flag(g.flipX);
    io.flag(g.flipY);

    io.value(g.texWindowMaskX);
    io.value(g.texWindowMaskY);
    io.value(g.texWindowOffsetX);
    io.value(g.texWindowOffsetY);

    io.value(g.drawLeft);
    io.value(g.drawTop);
    io.value(g.drawRight);
    io.value(g.drawBottom);
    io.value(g.drawOffsetX);
    io.value(g.drawOffsetY);

    io.flag(g.maskSet);
    io.flag(g.maskCheck);
    io.value(g.dmaDirection);
    io.value(g.oddLine);
    io.value(g.infoLatch);
    io.require(g.dmaDirection <= 3 && g.oddLine <= 1);

    // Each display area is stored as x, y, width, height in that order. The list is capped by
    // kStateVectorLimit here, not by the twelve that noteDisplayArea keeps.
    io.records(g.displayAreas, kStateVectorLimit, [](auto& r, DisplayArea& a) {
        r.value(a.x);
        r.value(a.y);
        r.value(a.width);
        r.value(a.height);
    });
}

}  // namespace psx
