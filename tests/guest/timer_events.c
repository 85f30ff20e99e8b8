/* Root counter 2 raises an interrupt at its target; an event handler counts them.
   Prints the vertical blank count and the timer count at every vertical blank. */
#include "guest.h"
#include "vblank.h"

static volatile u32 timer_hits, test_event_hits;
static u32 vblank_event;

static void on_timer(void) { ++timer_hits; }

int main(void) {
    u32 last = 0;
    u32 timer_event;
    enter_critical();
    install_interrupt_hook(on_interrupt);
    timer_event = bios_open_event(0xF2000002u, 2, 0x1000, on_timer);
    bios_enable_event(timer_event);
    vblank_event = bios_open_event(0xF2000003u, 2, 0x2000, 0);
    bios_enable_event(vblank_event);
    poke32(TIMER_TARGET(2), 10000);
    poke32(TIMER_MODE(2), 0x0258); /* reset at target, IRQ at target, repeat, clock / 8 */
    poke32(I_STAT, 0);
    poke32(I_MASK, 0x41);
    exit_critical();
    printf("events %x %x\n", timer_event, vblank_event);
    for (;;) {
        const u32 now = vblanks;
        if (bios_test_event(vblank_event)) ++test_event_hits;
        if (now != last) {
            last = now;
            printf("frame %d timer %d ready %d\n", now, timer_hits, test_event_hits);
        }
    }
    return 0;
}
