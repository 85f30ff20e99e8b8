# The scenery projection routine at the game's first scenery address: one RTPT on the
# vertices already loaded into the GTE.
    .set noreorder
    .section .text.scenery, "ax"
    .globl project_triangle
project_triangle:
    .word 0x4A280030      # RTPT, sf = 1
    jr    $ra
    nop
