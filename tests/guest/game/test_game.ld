/* The test game: its entry at the release's entry address (game_entry_address, given on
   the link line), the program itself in the gap between the game's code addresses and its
   data addresses, so that nothing there is hooked, stubbed or watched. */
OUTPUT_ARCH(mips)
ENTRY(game_entry)
SECTIONS
{
  /* The game's own routines that the system hooks: its page allocator and the instruction
     that loads the first level's number (skip-intro site 0x800117E4 in both releases). */
  .page_allocator page_allocator_address : { *(.text.page_allocator) }
  .skip_intro 0x800117E0 : { *(.text.skip_intro) }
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
