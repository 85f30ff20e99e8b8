# The game's routines that the level timer hooks, at the release's addresses (level_run.ld):
# they return at once. ask_for_level passes the level in v0, as the game's request does.
    .set noreorder
    .section .text.open_level, "ax"
    .globl open_level
open_level:
    jr    $ra
    nop

    .section .text.object_update, "ax"
    .globl object_update
object_update:
    jr    $ra
    nop

    .section .text.level_request, "ax"
    .globl level_request
level_request:
    jr    $ra
    nop

    .text
    .globl ask_for_level
ask_for_level:
    move  $v0, $a0
    j     level_request
    nop
