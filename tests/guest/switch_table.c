/* A dense switch (a jump table) and calls through function pointers. Ends with BREAK 0. */
#include "guest.h"

/* Cases 0 to 9 are dense, so the switch can compile to a jump table; noipa keeps main's calls from
   being folded to constants. */
__attribute__((noipa)) static int pick(int n, int x) {
    switch (n) {
    case 0: return x + 1;
    case 1: return x * 3;
    case 2: return x - 7;
    case 3: return x ^ 0x55;
    case 4: return x << 2;
    case 5: return x >> 1;
    case 6: return -x;
    case 7: return x & 0xF0;
    case 8: return x | 0x100;
    case 9: return x * x;
    default: return 12345;
    }
}

__attribute__((noipa)) static int add1(int x) { return x + 1; }
__attribute__((noipa)) static int twice(int x) { return x * 2; }
static int (*const calls[])(int) = {add1, twice};

int main(void) {
    int n, total = 0;
    /* n runs from -2 to 13, so six calls (-2, -1 and 10 to 13) take the default 12345. */
    for (n = -2; n < 14; ++n) total = total * 31 + pick(n, n * 1000 + 7);
    /* Even n calls add1 and odd n calls twice, each on the low 16 bits of the running total. */
    for (n = 0; n < 10; ++n) total += calls[n & 1](total & 0xFFFF);
    printf("switch %08x\n", (u32)total);
    return 0;
}
