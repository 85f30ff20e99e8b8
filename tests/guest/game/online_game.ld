/* The online test game: its routines at the American release's addresses of the object update,
   the after-update point, the animation step, the object logic, create and remove object and
   open level; its entry at the release's entry address; the rest in the gap before the game's
   data addresses, away from the stubbed and watched routines. */
OUTPUT_ARCH(mips)
ENTRY(game_entry)
SECTIONS
{
  .open_level 0x80012170 : { *(.text.open_level) }
  .after_object_update 0x80018AD4 : { *(.text.after_object_update) }
  .create_object 0x80019800 : { *(.text.create_object) }
  .remove_object 0x80019E08 : { *(.text.remove_object) }
  .update_object 0x8001C718 : { *(.text.update_object) }
  .animation_step 0x8001DDC0 : { *(.text.animation_step) }
  .object_logic 0x8003A014 : { *(.text.object_logic) }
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
