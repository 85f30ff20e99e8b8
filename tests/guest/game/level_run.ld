/* The level-run test game (NTSC-U): the game's level-open, object-update and level-request
   routines at their addresses, the entry at the release's entry address, the rest in the gap
   between the game's code and data addresses. */
OUTPUT_ARCH(mips)
ENTRY(game_entry)
SECTIONS
{
  .open_level 0x80012170 : { *(.text.open_level) }
  .object_update 0x8001C718 : { *(.text.object_update) }
  .level_request 0x80037DC8 : { *(.text.level_request) }
  . = 0x80049B2C;
  .entry : { *(.text.entry) }
  . = 0x8004B000;
  .text : { *(.text.start) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) *(.sdata .sdata.*) }
  .bss : { __bss_start = .; *(.bss .bss.*) *(.sbss .sbss.*) *(COMMON) __bss_end = .; }
  ASSERT(__bss_end <= 0x8005D000, "the test game reaches the game's data addresses")
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.comment) *(.pdr) *(.gnu.attributes) *(.note*) }
}
