/* Endless mixed integer workload for the interpreter benchmark:
   loops, loads and stores, branches, multiply and divide. */
#include "guest.h"

static u32 buf[256];

int main(void) {
    u32 x = 12345, acc = 0;
    for (;;) {
        int i;
        for (i = 0; i < 256; ++i) {
            x = x * 1103515245u + 12345u;
            buf[i] = x >> 8;
        }
        for (i = 0; i < 256; ++i) {
            u32 v = buf[i];
            if (v & 1)
                acc += v / (u32)(i + 1);
            else
                acc ^= v << 3;
        }
        buf[acc & 255] = acc;
        ((volatile u8*)buf)[acc & 1023] = (u8)acc;
    }
    return 0;
}
