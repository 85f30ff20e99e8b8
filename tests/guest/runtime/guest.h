/* Support for guest test programs: BIOS text output and raw memory access. */
#ifndef GUEST_H
#define GUEST_H

typedef unsigned int u32;
typedef int i32;
typedef unsigned short u16;
typedef unsigned char u8;

void bios_putchar(int c);
void bios_puts(const char* text);
int bios_printf(const char* format, ...);

int bios_setjmp(u32* buffer);
void* bios_malloc(u32 size);
void bios_init_heap(u32 start, u32 size);
u32 bios_open_event(u32 eventClass, u32 spec, u32 mode, void (*handler)(void));
int bios_close_event(u32 handle);
int bios_wait_event(u32 handle);
int bios_test_event(u32 handle);
int bios_enable_event(u32 handle);
void bios_return_from_exception(void);
void bios_hook_entry_int(u32* buffer);
int bios_open(const char* name, u32 flags);
int bios_read(int handle, void* buffer, u32 n);
int bios_write(int handle, const void* buffer, u32 n);
int bios_close(int handle);
int bios_format(const char* device);
void* bios_first_file(const char* pattern, void* entry);
void* bios_next_file(void* entry);
int bios_erase(const char* name);
int bios_init_pad(void* port1, u32 size1, void* port2, u32 size2);
int bios_start_pad(void);
int enter_critical(void);
void exit_critical(void);

/* Hardware registers. */
#define I_STAT 0x1F801070u
#define I_MASK 0x1F801074u
#define DMA_MADR(n) (0x1F801080u + 0x10u * (n))
#define DMA_BCR(n) (0x1F801084u + 0x10u * (n))
#define DMA_CHCR(n) (0x1F801088u + 0x10u * (n))
#define DMA_DPCR 0x1F8010F0u
#define DMA_DICR 0x1F8010F4u
#define TIMER_VALUE(n) (0x1F801100u + 0x10u * (n))
#define TIMER_MODE(n) (0x1F801104u + 0x10u * (n))
#define TIMER_TARGET(n) (0x1F801108u + 0x10u * (n))
#define GP0 0x1F801810u
#define GP1 0x1F801814u

/* Installs `handler` as the interrupt hook: it runs on its own stack and must end
   with bios_return_from_exception(). */
void install_interrupt_hook(void (*handler)(void));

#define printf bios_printf
#define puts bios_puts

static inline u32 peek32(u32 address) { return *(volatile u32*)address; }
static inline void poke32(u32 address, u32 value) { *(volatile u32*)address = value; }

/* Words to the GPU's command port (GP0) and control port (GP1). */
static inline void gp0(u32 word) { poke32(GP0, word); }
static inline void gp1(u32 word) { poke32(GP1, word); }

/* GPU reset, 320 x 240 at 15 bits, drawing into the shown area allowed, (0, 0) shown, display on. */
static inline void start_display(void) {
    gp1(0x00000000);
    gp1(0x08000001);
    gp0(0xE1000400);
    gp1(0x05000000);
    gp1(0x03000000);
}

#endif
