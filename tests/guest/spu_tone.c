/* Plays the note of runtime/tone.c: keyed on at vertical blank 10 and off at vertical
   blank 70. */
#include "tone.h"

#define NOTE_ON_FRAME 10
#define NOTE_OFF_FRAME 70

static volatile u32 vblanks;

static void on_interrupt(void) {
    if (peek32(I_STAT) & 1) {
        ++vblanks;
        poke32(I_STAT, ~1u);
    }
    bios_return_from_exception();
}

static void wait_frame(u32 frame) {
    while (vblanks < frame) {
    }
}

int main(void) {
    u32 level, endx;
    enter_critical();
    install_interrupt_hook(on_interrupt);
    poke32(I_STAT, 0);
    poke32(I_MASK, 1);
    exit_critical();

    printf("sound ram %s\n", tone_setup() ? "ok" : "differs");

    wait_frame(NOTE_ON_FRAME);
    tone_on();
    printf("note on at frame %d\n", vblanks);

    wait_frame(NOTE_OFF_FRAME);
    level = peek16(SPU_VOICE(0, 0xC));
    endx = peek32(SPU_ENDX);
    tone_off();
    printf("note off at frame %d level %04x endx %x\n", vblanks, level, endx);

    for (;;) {
    }
    return 0;
}
