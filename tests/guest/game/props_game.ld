/* The props test game: the game's object routines at the NTSC-U release's addresses (after
   update, create object, remove object, object update), its scenery routine at the first
   scenery address, its entry at the release's entry address, the rest as the test game. */
OUTPUT_ARCH(mips)
ENTRY(game_entry)
SECTIONS
{
  . = 0x80018AD4;
  .after_update : { *(.text.after_update) }
  ASSERT(. <= 0x80019800, "after_update reaches create_object")
  . = 0x80019800;
  .create_object : { *(.text.create_object) }
  ASSERT(. <= 0x80019E08, "create_object reaches remove_object")
  . = 0x80019E08;
  .remove_object : { *(.text.remove_object) }
  ASSERT(. <= 0x8001C718, "remove_object reaches object_update")
  . = 0x8001C718;
  .object_update : { *(.text.object_update) }
  ASSERT(. <= 0x80042420, "object_update reaches the scenery routine")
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
