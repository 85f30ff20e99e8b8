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
    static_assert(sizeof(SpuVoice) == 108 && std::is_trivially_copyable_v<SpuVoice>);
    for (SpuVoice& v : s.voices) {
        io.raw(&v, sizeof v);
        io.require(static_cast<i32>(v.phase) >= 0 && static_cast<i32>(v.phase) <= 4);
    }
    for (u16& r : s.shadow) io.value(r);
    io.value(s.transferAddress);
    io.value(s.irqAddress);
    io.value(s.endx);
    io.require(s.transferAddress < kSoundRamSize && s.irqAddress < kSoundRamSize);
}

}  // namespace psx
