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
    BIOS bios_setjmp,                0xA0, 0x13
    BIOS bios_malloc,                0xA0, 0x33
    BIOS bios_init_heap,             0xA0, 0x39
    BIOS bios_init_pad,              0xB0, 0x12
    BIOS bios_start_pad,             0xB0, 0x13
    BIOS bios_open_event,            0xB0, 0x08
    BIOS bios_close_event,           0xB0, 0x09
    BIOS bios_wait_event,            0xB0, 0x0A
    BIOS bios_test_event,            0xB0, 0x0B
    BIOS bios_enable_event,          0xB0, 0x0C
    BIOS bios_return_from_exception, 0xB0, 0x17
    BIOS bios_hook_entry_int,        0xB0, 0x19
    BIOS bios_open,                  0xB0, 0x32
    BIOS bios_read,                  0xB0, 0x34
    BIOS bios_write,                 0xB0, 0x35
    BIOS bios_close,                 0xB0, 0x36
    BIOS bios_format,                0xB0, 0x41
    BIOS bios_first_file,            0xB0, 0x42
    BIOS bios_next_file,             0xB0, 0x43
    BIOS bios_erase,                 0xB0, 0x45

# SYSCALL 1 / 2: enter / leave a critical section (interrupts off / on).
    .globl enter_critical
enter_critical:
    li    $a0, 1
    syscall 0
    jr    $ra
    nop
    .globl exit_critical
exit_critical:
    li    $a0, 2
    syscall 0
    jr    $ra
    nop
