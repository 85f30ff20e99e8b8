/* Interrupt hook support for guest test programs. */
#include "guest.h"

static u32 hook_buffer[12];
static u32 irq_stack[512];

void install_interrupt_hook(void (*handler)(void)) {
    u32 gp;
    __asm__ volatile("move %0, $gp" : "=r"(gp));
    /* Fills the buffer with the current registers; slots 0, 1, 2 and 11 are then replaced by the
       handler, a stack inside irq_stack and the caller's $gp. */
    bios_setjmp(hook_buffer);
    hook_buffer[0] = (u32)handler;
    hook_buffer[1] = (u32)&irq_stack[500];
    hook_buffer[2] = hook_buffer[1];
    hook_buffer[11] = gp;
    bios_hook_entry_int(hook_buffer);
}
