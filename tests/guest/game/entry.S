# Entry of the test game at the release's entry address: on to the common start.
    .set noreorder
    .section .text.entry, "ax"
    .globl game_entry
game_entry:
    j     _start
    nop
