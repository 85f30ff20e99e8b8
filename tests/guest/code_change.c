/* A function overwritten while the program runs, then called again: the new words count.
   Ends with BREAK 0. */
#include "guest.h"

__attribute__((noipa)) static int value(void) { return 1; }
__attribute__((noipa)) static int twice(void) { return value() + value(); }

int main(void) {
    volatile u32* code = (volatile u32*)(u32)&value;
    printf("before %d %d\n", value(), twice());
    code[0] = 0x03E00008; /* jr ra */
    code[1] = 0x24020007; /* li v0, 7 (delay slot) */
    printf("after %d %d\n", value(), twice());
    /* The same through an uncached mirror. */
    *(volatile u32*)((((u32)&value & 0x1FFFFFFF) | 0xA0000000u) + 4) = 0x24020009;
    printf("mirror %d %d\n", value(), twice());
    return 0;
}
