/* The vertical-blank count: an interrupt hook that counts each vertical blank in `vblanks`
   and acknowledges it. */
#ifndef VBLANK_H
#define VBLANK_H
#include "guest.h"

static volatile u32 vblanks;

static void on_interrupt(void) {
    if (peek32(I_STAT) & 1) {
        ++vblanks;
        poke32(I_STAT, ~1u);
    }
    bios_return_from_exception();
}

/* Installs the hook and lets only the vertical blank interrupt through. */
static inline void start_vblank_count(void) {
    enter_critical();
    install_interrupt_hook(on_interrupt);
    poke32(I_STAT, 0);
    poke32(I_MASK, 1);
    exit_critical();
}

#endif
