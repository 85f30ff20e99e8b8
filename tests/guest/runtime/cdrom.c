/* Disc reading through the CD-ROM controller, polled. A sector is copied before its
   interrupt is acknowledged, since the acknowledge lets the next sector in. */
#include "cdrom.h"

#define CD_STATUS 0x1F801800u  /* write: bank select */
#define CD_COMMAND 0x1F801801u /* bank 0 write: command; read: response FIFO */
#define CD_PARAM 0x1F801802u   /* bank 0 write: parameter FIFO */
#define CD_IRQ 0x1F801803u     /* bank 0 write: request; bank 1: flags / acknowledge */

#define WAIT_LIMIT 2000000u
/* Sectors that may still arrive after Pause: the controller holds at most 64 back. */
#define MAX_STRAY_SECTORS 80u

u32 cd_ack_delay_loops;
u8 cd_response[16];
u32 cd_response_size;

static void cd_write(u32 reg, u8 value) { *(volatile u8*)reg = value; }
static u8 cd_read(u32 reg) { return *(volatile u8*)reg; }
static void cd_bank(u8 index) { cd_write(CD_STATUS, index); }

static u8 bcd(u32 value) { return (u8)(((value / 10) << 4) | (value % 10)); }

u32 cd_le32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((u32)p[3] << 24); }

/* Waits for the controller's interrupt and returns its number (0 on a timeout), with the
   response bytes in cd_response. The controller's flags stay set until ack_irq. */
static u32 wait_irq(void) {
    u32 n, i;
    for (i = 0; i < WAIT_LIMIT && !(peek32(I_STAT) & 4); ++i) {
    }
    if (i == WAIT_LIMIT) {
        cd_bank(1);
        printf("timeout: no interrupt (flags %02x)\n", cd_read(CD_IRQ) & 0x1F);
        return 0;
    }
    poke32(I_STAT, ~4u);
    for (i = 0; i < cd_ack_delay_loops; ++i) __asm__ volatile("");
    cd_bank(1);
    n = cd_read(CD_IRQ) & 7;
    cd_response_size = 0;
    while ((cd_read(CD_STATUS) & 0x20) && cd_response_size < sizeof cd_response)
        cd_response[cd_response_size++] = cd_read(CD_COMMAND);
    cd_bank(0);
    return n;
}

static void ack_irq(void) {
    cd_bank(1);
    cd_write(CD_IRQ, 0x1F);
    cd_bank(0);
}

static void send(u8 command, const u8* params, u32 count) {
    u32 i;
    cd_bank(0);
    for (i = 0; i < count; ++i) cd_write(CD_PARAM, params[i]);
    cd_write(CD_COMMAND, command);
}

/* Waits for interrupt `want`, passing over sectors still arriving from a read that was
   paused; 0 when something else came. */
static int expect_irq(u32 want, const char* what) {
    u32 n, i;
    for (i = 0; i < MAX_STRAY_SECTORS; ++i) {
        n = wait_irq();
        ack_irq();
        if (n == want) return 1;
        if (n != 1) break;
    }
    printf("%s: INT%d instead of INT%d", what, n, want);
    for (i = 0; i < cd_response_size; ++i) printf(" %02x", cd_response[i]);
    printf("\n");
    return 0;
}

void cd_init(void) {
    poke32(I_STAT, ~4u);
    cd_bank(1);
    cd_write(CD_IRQ, 0x1F);
    cd_write(CD_PARAM, 0x1F);
}

int cd_command(u8 code, const u8* params, u32 count, const char* what) {
    send(code, params, count);
    return expect_irq(3, what);
}

/* Copies the sector just announced by INT1 from the data FIFO to `dest` by DMA. */
static int fetch_sector(u8* dest) {
    u32 i;
    cd_bank(0);
    cd_write(CD_IRQ, 0x80);
    for (i = 0; i < 1000 && !(cd_read(CD_STATUS) & 0x40); ++i) {
    }
    if (!(cd_read(CD_STATUS) & 0x40)) {
        printf("data FIFO empty after request\n");
        return 0;
    }
    poke32(DMA_DPCR, peek32(DMA_DPCR) | 0x8000);
    poke32(DMA_MADR(3), (u32)dest);
    poke32(DMA_BCR(3), 0x00010000u | (CD_SECTOR / 4));
    poke32(DMA_CHCR(3), 0x11000000);
    for (i = 0; i < 1000 && (peek32(DMA_CHCR(3)) & 0x01000000); ++i) {
    }
    __asm__ volatile("" ::: "memory");
    if (peek32(DMA_CHCR(3)) & 0x01000000) {
        printf("DMA channel 3 still busy\n");
        return 0;
    }
    if (cd_read(CD_STATUS) & 0x40) {
        printf("data FIFO not empty after 2048 bytes\n");
        return 0;
    }
    cd_write(CD_IRQ, 0x00);
    return 1;
}

int cd_read_sectors(u32 lba, u32 count, u8* dest) {
    u8 loc[3];
    u32 i, n;
    const u32 a = lba + 150;
    loc[0] = bcd(a / 4500);
    loc[1] = bcd(a / 75 % 60);
    loc[2] = bcd(a % 75);
    if (!cd_command(0x02, loc, 3, "Setloc")) return 0;
    if (!cd_command(0x06, 0, 0, "ReadN")) return 0;
    if (cd_response[0] != 0x42) printf("ReadN stat %02x\n", cd_response[0]);
    for (i = 0; i < count; ++i) {
        n = wait_irq();
        if (n != 1) {
            printf("sector %d: INT%d %02x %02x\n", lba + i, n, cd_response[0], cd_response[1]);
            return 0;
        }
        if (!fetch_sector(dest + i * CD_SECTOR)) return 0;
        ack_irq();
    }
    if (!cd_command(0x09, 0, 0, "Pause")) return 0;
    if (!expect_irq(2, "Pause")) return 0;
    return 1;
}

static int name_is(const u8* record, const char* name) {
    u32 i, n = record[32];
    for (i = 0; i < n; ++i) {
        if (name[i] != (char)record[33 + i]) return 0;
    }
    return name[n] == 0;
}

/* Records never cross a sector boundary; a zero length ends a sector's records. */
int cd_find_entry(const u8* sectors, u32 size, const char* name, u32* extent, u32* entry_size) {
    u32 i;
    for (i = 0; i < size;) {
        const u8* record = sectors + i;
        if (record[0] == 0) {
            i = (i / CD_SECTOR + 1) * CD_SECTOR;
            continue;
        }
        if (name_is(record, name)) {
            *extent = cd_le32(record + 2);
            *entry_size = cd_le32(record + 10);
            return 1;
        }
        i += record[0];
    }
    return 0;
}
