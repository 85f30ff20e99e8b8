/* Prints through the BIOS text output and ends with BREAK 0. */
#include "guest.h"

int main(void) {
    bios_putchar('Z');
    bios_putchar('\n');
    puts("hello from the guest");
    printf("%d+%d=%d %s %08x\n", 2, 3, 2 + 3, "ok", 0xC0FFEEu);
    return 0;
}
