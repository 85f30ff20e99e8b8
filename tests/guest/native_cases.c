/* Cases where translated code must give the interpreter's results: edge operands, deep
   recursion, setjmp and longjmp across frames, SYSCALL numbers, and a divide by zero
   caught by the compiler's check (BREAK 7) at the end. */
#include "guest.h"

/* Own setjmp and longjmp: ra, sp, fp and s0-s7. */
__asm__(".set noreorder\n"
        ".globl my_setjmp\nmy_setjmp:\n"
        " sw $ra, 0($a0)\n sw $sp, 4($a0)\n sw $fp, 8($a0)\n sw $s0, 12($a0)\n sw $s1, 16($a0)\n"
        " sw $s2, 20($a0)\n sw $s3, 24($a0)\n sw $s4, 28($a0)\n sw $s5, 32($a0)\n sw $s6, 36($a0)\n"
        " sw $s7, 40($a0)\n jr $ra\n move $v0, $zero\n"
        ".globl my_longjmp\nmy_longjmp:\n"
        " lw $ra, 0($a0)\n lw $sp, 4($a0)\n lw $fp, 8($a0)\n lw $s0, 12($a0)\n lw $s1, 16($a0)\n"
        " lw $s2, 20($a0)\n lw $s3, 24($a0)\n lw $s4, 28($a0)\n lw $s5, 32($a0)\n lw $s6, 36($a0)\n"
        " lw $s7, 40($a0)\n jr $ra\n move $v0, $a1\n"
        ".globl do_syscall\ndo_syscall:\n"
        " move $v0, $zero\n syscall\n jr $ra\n nop\n"
        ".set reorder\n");
/* my_setjmp stores ra, sp, fp and s0-s7 in the buffer's first eleven words and returns 0;
   my_longjmp reloads them and returns `value` from that same my_setjmp call. */
int my_setjmp(u32* buffer);
__attribute__((noreturn)) void my_longjmp(u32* buffer, int value);
/* Clears v0, traps with a0 as given and returns whatever v0 holds when the exception handler
   resumes. */
u32 do_syscall(u32 a0);

static u32 jump_buffer[12];
static volatile u32 sink;

/* Operands at the 16-bit and 32-bit sign and carry boundaries; each pair is run through every
   operation below. */
static const u32 edges[] = {0, 1, 2, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu};
#define EDGE_COUNT (sizeof edges / sizeof edges[0])

/* An FNV-1a step over whole words; the 32-bit multiply wraps. */
static u32 mix(u32 h, u32 v) { return (h ^ v) * 16777619u; }

__attribute__((noinline)) static u32 alu_digest(void) {
    u32 h = 2166136261u;
    unsigned i, j;
    for (i = 0; i < EDGE_COUNT; ++i) {
        for (j = 0; j < EDGE_COUNT; ++j) {
            /* Volatile reads keep the operands unknown at compile time, so each operation runs on
               the guest rather than being folded to a constant. */
            volatile u32 va = edges[i], vb = edges[j];
            u32 a = va, b = vb;
            h = mix(h, a + b);
            h = mix(h, a - b);
            h = mix(h, a & b);
            h = mix(h, a | b);
            h = mix(h, a ^ b);
            h = mix(h, ~(a | b));
            h = mix(h, (i32)a < (i32)b);
            h = mix(h, a < b);
            h = mix(h, a << (b & 31));
            h = mix(h, a >> (b & 31));
            h = mix(h, (u32)((i32)a >> (b & 31)));
            h = mix(h, (u32)((unsigned long long)a * b >> 32));
            h = mix(h, (u32)((long long)(i32)a * (i32)b >> 32));
            if (b != 0) {
                h = mix(h, a / b);
                h = mix(h, a % b);
                /* Signed 0x80000000 / -1 overflows in C, so only that pair skips the signed
                   quotient and remainder. */
                if (!((i32)b == -1 && a == 0x80000000u)) {
                    h = mix(h, (u32)((i32)a / (i32)b));
                    h = mix(h, (u32)((i32)a % (i32)b));
                }
            }
        }
        {
            volatile u32 va = edges[i];
            u32 a = va;
            h = mix(h, a << 1);
            h = mix(h, a >> 31);
            h = mix(h, (u32)((i32)a >> 31));
            h = mix(h, (i32)a < -5);
            h = mix(h, a < 0xFFFF8000u);
            h = mix(h, a ^ 0xFFFF);
            h = mix(h, (u32)(signed char)a);
            h = mix(h, (u32)(short)a);
            h = mix(h, a & 0xFF);
            h = mix(h, a & 0xFFFF);
        }
    }
    return h;
}

/* Hashes sign-extended bytes, then signed and unsigned halfwords and words, all from the same
   sixteen bytes. */
__attribute__((noinline)) static u32 memory_digest(void) {
    static u8 bytes[16] = {0x80, 0x7F, 0xFF, 0x00, 0x01, 0xFE, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x00, 0x80};
    volatile u8* p = bytes;
    u32 h = 1;
    int i;
    for (i = 0; i < 16; ++i) h = mix(h, (u32)(signed char)p[i]);
    for (i = 0; i < 16; i += 2) h = mix(h, (u32)*(volatile short*)(bytes + i));
    for (i = 0; i < 16; i += 2) h = mix(h, (u32)*(volatile u16*)(bytes + i));
    for (i = 0; i < 16; i += 4) h = mix(h, *(volatile u32*)(bytes + i));
    /* Rewrites the static bytes, so a later call hashes different values than this one. */
    for (i = 0; i < 16; ++i) p[i] = (u8)(p[i] + i);
    return h;
}

/* Returns the sum of k & 3 for k from 1 to n; each run of four adds 6, so depth(70000) is 17500 *
   6 = 105000. */
__attribute__((noinline)) static int depth(int n) {
    int r;
    if (n == 0) return 0;
    r = depth(n - 1);
    sink = r;
    return r + (n & 3);
}

/* Recurses n levels, then jumps from the deepest frame straight back to my_setjmp with 7, so no
   frame returns normally. */
__attribute__((noinline)) static void leave_deep(int n) {
    if (n == 0) {
        if (sink == 0xDEAD) return;
        my_longjmp(jump_buffer, 7);
    }
    leave_deep(n - 1);
    sink = n;
}

__attribute__((noinline)) static int divide(int a, int b) { return a / b; }

int main(void) {
    int value;
    volatile int zero = 0;
    printf("alu %08x\n", alu_digest());
    printf("memory %08x %08x\n", memory_digest(), memory_digest());
    printf("depth %d\n", depth(70000));
    /* Returns 0 on the first pass; after leave_deep's longjmp it returns 7 here, and main prints
       "longjmp 7". */
    value = my_setjmp(jump_buffer);
    if (value == 0) {
        leave_deep(5);
        printf("not reached\n");
    }
    printf("longjmp %d\n", value);
    printf("syscall 1 -> %u\n", do_syscall(1));
    printf("syscall 1 -> %u\n", do_syscall(1));
    printf("syscall 2 -> %u\n", do_syscall(2));
    printf("syscall 3 -> %u\n", do_syscall(3));
    printf("syscall 1 -> %u\n", do_syscall(1));
    /* `zero` is volatile, so the divisor is only known at run time. */
    printf("quotient %d\n", divide(5, zero));
    return 0;
}
