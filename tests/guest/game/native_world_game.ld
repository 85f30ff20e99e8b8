/* The native-world test game: its scenery routine at the game's first scenery address, its
   entry at the release's entry address, the rest as the test game. */
OUTPUT_ARCH(mips)
ENTRY(game_entry)
SECTIONS
{
  . = 0x80042420;
  .scenery : { *(.text.scenery) }
  . = game_entry_address;
  .entry : { *(.text.entry) }
  . = 0x8004B000;
  .text : { *(.text.start) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) *(.sdata .sdata.*) }
  .bss : { __bss_start = .; *(.bss .bss.*) *(.sbss .sbss.*) *(COMMON) __bss_end = .; }
  ASSERT(__bss_end <= 0x8005D000, "the test game reaches the game's data addresses")
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.comment) *(.pdr) *(.gnu.attributes) *(.note*) }
}
