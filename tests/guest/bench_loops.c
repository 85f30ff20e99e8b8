/* Endless loop-heavy workload for the interpreter benchmark: short counted loops over
   words, halfwords and bytes (fill, copy, sum, search), the shape of game code's
   inner loops. */
#include "guest.h"

static u32 words[512];
static u32 copy[512];
static u16 halves[256];
static u8 bytes[1024];

int main(void) {
    u32 seed = 1, total = 0;
    for (;;) {
        int i;
        for (i = 0; i < 512; ++i) words[i] = seed + (u32)i;
        for (i = 0; i < 512; ++i) copy[i] = words[i];
        for (i = 0; i < 256; ++i) halves[i] = (u16)(copy[i] >> 3);
        for (i = 0; i < 1024; ++i) bytes[i] = (u8)i;
        for (i = 0; i < 256; ++i) total += halves[i];
        for (i = 0; i < 1024; ++i) total += bytes[i];
        for (i = 0; i < 512 && words[i] != seed + 300; ++i) {
        }
        total += (u32)i;
        seed = total;
    }
    return 0;
}
