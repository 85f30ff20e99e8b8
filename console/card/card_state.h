// Save-state fields of the memory card (handles and search; not the image), both directions.
#pragma once
#include "console/card/memory_card.h"
#include "console/state/state_io.h"

namespace psx {

template <class Io>
void transferState(Io& io, MemoryCard& card) {
    u8 fresh = card.newCard ? 1 : 0;
    io.value(fresh);
    card.newCard = fresh != 0;
    for (CardFileHandle& h : card.handles) {
        io.value(h.open);
        io.padding(3);
        io.value(h.first);
        io.value(h.position);
        io.value(h.size);
        io.value(h.writable);
        io.padding(3);
    }
    io.value(card.searchIndex);
    io.text(card.searchPattern, 4096);
}

}  // namespace psx
