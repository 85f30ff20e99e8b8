# Entry of the test game at the release's entry address: on to the common start.
    .set noreorder
    .section .text.entry, "ax"
    .globl game_entry
game_entry:
    j     _start
    nop

# The page allocator: the system counts its calls.
    .section .text.page_allocator, "ax"
    .globl page_allocator
page_allocator:
    jr    $ra
    nop

# Returns the number of the first level to open, 0x3C, loaded by the game's own word
# 0x3404003C at 0x800117E4; the intro skip makes it 2.
    .section .text.skip_intro, "ax"
    .globl first_level
first_level:
    nop
    ori   $a0, $zero, 0x3C
    jr    $ra
    move  $v0, $a0
