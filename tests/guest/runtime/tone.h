/* One note on voice 0 of the sound processor: a square wave of two ADPCM blocks (28
   samples at +0x4000, 28 at -0x4000) that loops, sent to sound RAM by DMA channel 4.
   Pitch 0x0E00 steps 7/8 of a source sample per output sample, so one period is 64
   output samples: 44100 / 64 = 689.0625 Hz. */
#ifndef GUEST_TONE_H
#define GUEST_TONE_H
#include "guest.h"

#define SPU_VOICE(n, r) (0x1F801C00u + 0x10u * (n) + (r))
#define SPU_KON 0x1F801D88u
#define SPU_KOFF 0x1F801D8Cu
#define SPU_ENDX 0x1F801D9Cu

static inline u16 peek16(u32 address) { return *(volatile u16*)address; }
static inline void poke16(u32 address, u16 value) { *(volatile u16*)address = value; }

/* Switches the sound processor on, uploads the tone and sets voice 0 up for it; 1 when the
   sound RAM read back by DMA equals what was sent. */
int tone_setup(void);
static inline void tone_on(void) { poke32(SPU_KON, 1); }
static inline void tone_off(void) { poke32(SPU_KOFF, 1); }

#endif
