# Jumps to itself forever: only an instruction budget stops it.
    .set noreorder
    .text
    .globl main
main:
    b     main
    nop
