/* Reading the disc through the CD-ROM controller as a game does: Setmode, Setloc, ReadN,
   one sector per interrupt copied to RAM by DMA channel 3, Pause. Interrupts stay
   disabled: the controller's interrupt is polled on I_STAT bit 2. */
#ifndef GUEST_CDROM_H
#define GUEST_CDROM_H
#include "guest.h"

#define CD_SECTOR 2048u

/* Busy-wait loops before each interrupt is taken (0: at once). */
extern u32 cd_ack_delay_loops;
/* Response of the last interrupt. */
extern u8 cd_response[16];
extern u32 cd_response_size;

/* Acknowledges what is pending and resets the parameter FIFO; call with interrupts off. */
void cd_init(void);
/* Sends a command and waits for its INT3; 0 (after a message) when something else came. */
int cd_command(u8 code, const u8* params, u32 count, const char* what);
/* Reads `count` consecutive sectors from `lba` into `dest`, then pauses the drive. */
int cd_read_sectors(u32 lba, u32 count, u8* dest);
/* Finds `name` (e.g. "DATA.BIN;1" or a folder "S0") among the directory records of
   `sectors` (`size` bytes); 1 with its extent and size. */
int cd_find_entry(const u8* sectors, u32 size, const char* name, u32* extent, u32* entry_size);
u32 cd_le32(const u8* p);

#endif
