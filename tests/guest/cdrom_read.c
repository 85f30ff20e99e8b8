/* Reads the disc through the CD-ROM controller as a game does: Setmode, Setloc, ReadN,
   one sector per interrupt copied to RAM by DMA channel 3, Pause. Waits for each
   interrupt on I_STAT bit 2 (interrupts stay disabled, so it polls) and acknowledges it
   in I_STAT, then in the controller; a sector is copied before its interrupt is
   acknowledged, since the acknowledge lets the next sector in. Prints the primary volume
   descriptor, finds DATA.BIN in the root directory and prints its size and FNV-1a
   checksum. Then reads the file again acknowledging every interrupt late, after a busy
   wait longer than a sector, so that the next interrupt is already due when the
   acknowledge lets it in. */
#include "guest.h"

#define CD_STATUS 0x1F801800u  /* write: bank select */
#define CD_COMMAND 0x1F801801u /* bank 0 write: command; read: response FIFO */
#define CD_PARAM 0x1F801802u   /* bank 0 write: parameter FIFO */
#define CD_IRQ 0x1F801803u     /* bank 0 write: request; bank 1: flags / acknowledge */

#define SECTOR 2048u
#define MAX_FILE_SECTORS 32u
#define WAIT_LIMIT 2000000u
/* Sectors that may still arrive after Pause: the controller holds at most 64 back. */
#define MAX_STRAY_SECTORS 80u
/* About 200000 instructions: more than a double-speed sector at single drive speed. */
#define LATE_ACK_LOOPS 50000u

static u8 sector[SECTOR] __attribute__((aligned(4)));
static u8 file_data[MAX_FILE_SECTORS * SECTOR] __attribute__((aligned(4)));
static u8 response[16];
static u32 response_size;
static u32 ack_delay_loops;

static void cd_write(u32 reg, u8 value) { *(volatile u8*)reg = value; }
static u8 cd_read(u32 reg) { return *(volatile u8*)reg; }
static void cd_bank(u8 index) { cd_write(CD_STATUS, index); }

static u8 bcd(u32 value) { return (u8)(((value / 10) << 4) | (value % 10)); }

static u32 le32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((u32)p[3] << 24); }

/* Waits for the controller's interrupt and returns its number (0 on a timeout), with the
   response bytes in `response`. The controller's flags stay set until ack_irq. */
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
    for (i = 0; i < ack_delay_loops; ++i) __asm__ volatile("");
    cd_bank(1);
    n = cd_read(CD_IRQ) & 7;
    response_size = 0;
    while ((cd_read(CD_STATUS) & 0x20) && response_size < sizeof response) response[response_size++] = cd_read(CD_COMMAND);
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
    for (i = 0; i < response_size; ++i) printf(" %02x", response[i]);
    printf("\n");
    return 0;
}

static int command(u8 code, const u8* params, u32 count, const char* what) {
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
    poke32(DMA_BCR(3), 0x00010000u | (SECTOR / 4));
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

/* Reads `count` consecutive sectors from `lba` into `dest`, then pauses the drive. */
static int read_sectors(u32 lba, u32 count, u8* dest) {
    u8 loc[3];
    u32 i, n;
    const u32 a = lba + 150;
    loc[0] = bcd(a / 4500);
    loc[1] = bcd(a / 75 % 60);
    loc[2] = bcd(a % 75);
    if (!command(0x02, loc, 3, "Setloc")) return 0;
    if (!command(0x06, 0, 0, "ReadN")) return 0;
    if (response[0] != 0x42) printf("ReadN stat %02x\n", response[0]);
    for (i = 0; i < count; ++i) {
        n = wait_irq();
        if (n != 1) {
            printf("sector %d: INT%d %02x %02x\n", lba + i, n, response[0], response[1]);
            return 0;
        }
        if (!fetch_sector(dest + i * SECTOR)) return 0;
        ack_irq();
    }
    if (!command(0x09, 0, 0, "Pause")) return 0;
    if (!expect_irq(2, "Pause")) return 0;
    return 1;
}

static u32 fnv1a(const u8* p, u32 size) {
    u32 h = 0x811C9DC5u, i;
    for (i = 0; i < size; ++i) h = (h ^ p[i]) * 0x01000193u;
    return h;
}

static int name_is(const u8* record, const char* name) {
    u32 i, n = record[32];
    for (i = 0; i < n; ++i) {
        if (name[i] != (char)record[33 + i]) return 0;
    }
    return name[n] == 0;
}

int main(void) {
    static const u8 double_speed = 0x80;
    static const char wanted[] = "DATA.BIN;1";
    char text[33];
    u32 i, root_extent, root_size, extent = 0, size = 0, found = 0, sectors, end;

    enter_critical();
    poke32(I_STAT, ~4u);
    cd_bank(1);
    cd_write(CD_IRQ, 0x1F);
    cd_write(CD_PARAM, 0x1F);

    if (!command(0x0E, &double_speed, 1, "Setmode")) return 0;
    if (!read_sectors(16, 1, sector)) return 0;
    for (i = 0; i < 5; ++i) text[i] = (char)sector[1 + i];
    text[5] = 0;
    printf("descriptor type %d id %s version %d\n", sector[0], text, sector[6]);
    for (end = 32; end > 0 && sector[40 + end - 1] == ' '; --end) {
    }
    for (i = 0; i < end; ++i) text[i] = (char)sector[40 + i];
    text[end] = 0;
    printf("volume [%s]\n", text);

    root_extent = le32(sector + 156 + 2);
    root_size = le32(sector + 156 + 10);
    printf("root extent %d size %d\n", root_extent, root_size);
    if (root_size == 0 || root_size > MAX_FILE_SECTORS * SECTOR) return 0;
    sectors = (root_size + SECTOR - 1) / SECTOR;
    if (!read_sectors(root_extent, sectors, file_data)) return 0;

    /* Records never cross a sector boundary; a zero length ends a sector's records. */
    for (i = 0; i < sectors * SECTOR && !found;) {
        const u8* record = file_data + i;
        if (record[0] == 0) {
            i = (i / SECTOR + 1) * SECTOR;
            continue;
        }
        if (!(record[25] & 2) && name_is(record, wanted)) {
            extent = le32(record + 2);
            size = le32(record + 10);
            found = 1;
        }
        i += record[0];
    }
    if (!found) {
        printf("%s not found\n", wanted);
        return 0;
    }
    printf("%s extent %d size %d\n", wanted, extent, size);
    sectors = (size + SECTOR - 1) / SECTOR;
    if (sectors == 0 || sectors > MAX_FILE_SECTORS) return 0;
    if (!read_sectors(extent, sectors, file_data)) return 0;
    printf("read %d sectors fnv1a %08x\n", sectors, fnv1a(file_data, size));
    printf("paused, stat %02x\n", response[0]);

    for (i = 0; i < sectors * SECTOR; ++i) file_data[i] = 0;
    ack_delay_loops = LATE_ACK_LOOPS;
    if (!read_sectors(extent, sectors, file_data)) return 0;
    printf("late acknowledges: read %d sectors fnv1a %08x\n", sectors, fnv1a(file_data, size));
    printf("paused, stat %02x\n", response[0]);
    exit_critical();
    return 0;
}
