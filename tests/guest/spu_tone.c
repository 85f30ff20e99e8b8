/* Plays the note of runtime/tone.c: keyed on at vertical blank 10 and off at vertical
   blank 70. */
#include "tone.h"
#include "vblank.h"

#define NOTE_ON_FRAME 10
#define NOTE_OFF_FRAME 70

static void wait_frame(u32 frame) {
    while (vblanks < frame) {
    }
}

int main(void) {
    u32 level, endx;
    start_vblank_count();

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
