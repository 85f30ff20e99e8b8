// Save-state fields of the sound processor, both directions. The sample sink and the
// reverb switch are not saved.
#pragma once
#include <type_traits>

#include "console/spu/spu.h"
#include "console/state/state_io.h"

namespace psx {

template <class Io>
void transferState(Io& io, Spu& s) {
    io.sizedBlock(s.soundRam);
    io.value(s.irqPending);
    io.value(s.sampleCount);
    io.require(s.irqPending <= 1 && s.sampleCount <= kStateClockLimit / kSpuCyclesPerSample);
    static_assert(sizeof(SpuVoice) == 108 && std::is_trivially_copyable_v<SpuVoice>);
    for (SpuVoice& v : s.voices) {
        io.raw(&v, sizeof v);
        // What playing leaves: a position inside the block, a 15-bit envelope level and a
        // counter below its step mark.
        io.require(static_cast<i32>(v.phase) >= 0 && static_cast<i32>(v.phase) <= 4 && v.position < 28u << 12 &&
                   v.blockAddress < kSoundRamSize && v.envelopeLevel >= 0 && v.envelopeLevel <= 0x7FFF &&
                   v.envelopeCounter >= 0 && v.envelopeCounter < 0x8000 && v.repeatMark <= 1);
    }
    for (u16& r : s.shadow) io.value(r);
    io.value(s.transferAddress);
    io.value(s.irqAddress);
    io.value(s.endx);
    io.require(s.transferAddress < kSoundRamSize && s.irqAddress < kSoundRamSize);
}

}  // namespace psx
