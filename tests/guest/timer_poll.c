/* Reads the root counters, their modes and I_STAT from a tight loop with no BIOS call
   in between, and keeps what it read in RAM. Endless. */
#include "guest.h"

static volatile u32 seen[1024];

int main(void) {
    static const u32 targets[3] = {3001, 7, 10000};
    static const u32 modes[3] = {0x0058, 0x0170, 0x0258};
    u32 n, i = 0, sum = 1;
    for (n = 0; n < 3; ++n) {
        poke32(TIMER_TARGET(n), targets[n]);
        poke32(TIMER_MODE(n), modes[n]);
    }
    for (;;) {
        u32 k;
        for (k = 0; k < 40; ++k) sum = sum * 31 + k;
        n = i % 3;
        seen[i & 1023] = peek32(TIMER_VALUE(n)) ^ (peek32(I_STAT) << 16) ^ sum;
        if ((i & 7) == 0) seen[(i + 1) & 1023] = peek32(TIMER_MODE(n));
        ++i;
    }
    return 0;
}
