/* The BIOS printf with flags, widths, characters, strings and unknown conversions. */
#include "guest.h"

int main(void) {
    int n = printf("%5d|%-3x|%c|%s|%%|%q", 42, 10, 'A', "hi");
    printf("\nlength %d\n", n);
    printf("%d %d %d %d %d %s\n", 1, 2, 3, 4, 5, "six");
    printf("%08X %o %u %i %p\n", 0xBEEFu, 8, 0xFFFFFFFFu, -5, (void*)0x1234);
    return 0;
}
