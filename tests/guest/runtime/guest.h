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

#define printf bios_printf
#define puts bios_puts

static inline u32 peek32(u32 address) { return *(volatile u32*)address; }
static inline void poke32(u32 address, u32 value) { *(volatile u32*)address = value; }

#endif
