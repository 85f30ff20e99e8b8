# BIOS call stubs: jump to the vector with the function number in t1.
    .set noreorder
    .text
    .macro BIOS name, vector, number
    .globl \name
\name:
    li    $t2, \vector
    jr    $t2
    li    $t1, \number
    .endm

    BIOS bios_putchar, 0xB0, 0x3D
    BIOS bios_puts,    0xB0, 0x3F
    BIOS bios_printf,  0xA0, 0x3F
