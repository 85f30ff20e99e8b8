/* Counts vertical blanks in an interrupt hook and prints the count as it grows. */
#include "guest.h"
#include "vblank.h"

int main(void) {
    u32 last = 0;
    start_vblank_count();
    for (;;) {
        const u32 now = vblanks;
        if (now != last) {
            last = now;
            printf("vblank %d\n", now);
        }
    }
    return 0;
}
