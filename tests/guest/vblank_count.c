/* Counts vertical blanks in its own interrupt hook and prints the count as it grows. */
#include "guest.h"

static volatile u32 vblanks;

static void on_interrupt(void) {
    if (peek32(I_STAT) & 1) {
        ++vblanks;
        poke32(I_STAT, ~1u);
    }
    bios_return_from_exception();
}

int main(void) {
    u32 last = 0;
    enter_critical();
    install_interrupt_hook(on_interrupt);
    poke32(I_STAT, 0);
    poke32(I_MASK, 1);
    exit_critical();
    for (;;) {
        const u32 now = vblanks;
        if (now != last) {
            last = now;
            printf("vblank %d\n", now);
        }
    }
    return 0;
}
