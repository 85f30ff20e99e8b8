# Prints a line, then stops with an overflow trap of ADD.
    .set noreorder
    .text
    .globl main
main:
    addiu $sp, $sp, -24
    sw    $ra, 16($sp)
    la    $a0, text
    jal   bios_puts
    nop
    lui   $t0, 0x7FFF
    ori   $t0, $t0, 0xFFFF
    li    $t1, 1
    add   $t2, $t0, $t1
    lw    $ra, 16($sp)
    jr    $ra
    addiu $sp, $sp, 24
    .data
text: .asciz "before the overflow"
