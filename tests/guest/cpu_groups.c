/* Exercises instruction groups and prints the results; the host test compares the text. */
#include "guest.h"

/* lwl and lwr read only the aligned word that holds the address, so base+0 to base+3 all take
   their bytes from the first word. */
static u32 data[4] = {0x44332211, 0x88776655, 0, 0};

static u32 do_lwl(u32 address, u32 start) {
    u32 r = start;
    /* The "+r" operand enters holding start, so the bytes lwl does not replace show in the result,
       and the nop fills the load delay slot before r is read. */
    __asm__ volatile(".set noreorder\n lwl %0, 0(%1)\n nop\n .set reorder" : "+r"(r) : "r"(address) : "memory");
    return r;
}
static u32 do_lwr(u32 address, u32 start) {
    u32 r = start;
    __asm__ volatile(".set noreorder\n lwr %0, 0(%1)\n nop\n .set reorder" : "+r"(r) : "r"(address) : "memory");
    return r;
}
static void do_div(i32 a, i32 b, u32* lo, u32* hi) {
    /* With $zero as the destination the assembler emits the bare divide with no check for a zero
       divisor, so lo and hi are whatever the CPU leaves. */
    __asm__ volatile(".set noreorder\n div $zero, %2, %3\n mflo %0\n mfhi %1\n .set reorder"
                     : "=r"(*lo), "=r"(*hi) : "r"(a), "r"(b));
}
static void do_divu(u32 a, u32 b, u32* lo, u32* hi) {
    __asm__ volatile(".set noreorder\n divu $zero, %2, %3\n mflo %0\n mfhi %1\n .set reorder"
                     : "=r"(*lo), "=r"(*hi) : "r"(a), "r"(b));
}
/* A load followed at once by a use of the same register: the use sees the old value. */
static u32 load_delay(u32 address) {
    u32 old = 5, seen;
    /* With noreorder the assembler puts no nop between lw and addu, so addu runs in the load delay
       slot, and seen is 5 when the delay holds. */
    __asm__ volatile(".set noreorder\n lw %0, 0(%2)\n addu %1, %0, $zero\n nop\n .set reorder"
                     : "+r"(old), "=r"(seen) : "r"(address) : "memory");
    return seen;
}

int main(void) {
    u32 base = (u32)&data[0];
    int i;
    for (i = 0; i < 4; ++i) printf("lwl%d=%08x lwr%d=%08x\n", i, do_lwl(base + i, 0xAABBCCDD), i, do_lwr(base + i, 0xAABBCCDD));
    {
        u32 lo, hi;
        do_div(7, 0, &lo, &hi);
        printf("div 7/0 lo=%08x hi=%08x\n", lo, hi);
        do_div(-7, 0, &lo, &hi);
        printf("div -7/0 lo=%08x hi=%08x\n", lo, hi);
        do_div((i32)0x80000000, -1, &lo, &hi);
        printf("div min/-1 lo=%08x hi=%08x\n", lo, hi);
        do_divu(7, 0, &lo, &hi);
        printf("divu 7/0 lo=%08x hi=%08x\n", lo, hi);
    }
    printf("load delay sees %x\n", load_delay(base));
    return 0;
}
