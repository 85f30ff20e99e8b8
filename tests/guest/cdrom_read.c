/* Reads the disc through the CD-ROM controller as a game does (runtime/cdrom.c).
   Prints the primary volume descriptor, finds DATA.BIN in the root directory and prints
   its size and FNV-1a checksum. Then reads the file again acknowledging every interrupt
   late, after a busy wait longer than a sector, so that the next interrupt is already
   due when the acknowledge lets it in. */
#include "cdrom.h"

#define MAX_FILE_SECTORS 32u
/* About 200000 instructions: more than a double-speed sector at single drive speed. */
#define LATE_ACK_LOOPS 50000u

static u8 sector[CD_SECTOR] __attribute__((aligned(4)));
static u8 file_data[MAX_FILE_SECTORS * CD_SECTOR] __attribute__((aligned(4)));

static u32 fnv1a(const u8* p, u32 size) {
    u32 h = 0x811C9DC5u, i;
    for (i = 0; i < size; ++i) h = (h ^ p[i]) * 0x01000193u;
    return h;
}

int main(void) {
    static const u8 double_speed = 0x80;
    static const char wanted[] = "DATA.BIN;1";
    char text[33];
    u32 i, root_extent, root_size, extent = 0, size = 0, sectors, end;

    enter_critical();
    cd_init();

    if (!cd_command(0x0E, &double_speed, 1, "Setmode")) return 0;
    if (!cd_read_sectors(16, 1, sector)) return 0;
    for (i = 0; i < 5; ++i) text[i] = (char)sector[1 + i];
    text[5] = 0;
    printf("descriptor type %d id %s version %d\n", sector[0], text, sector[6]);
    for (end = 32; end > 0 && sector[40 + end - 1] == ' '; --end) {
    }
    for (i = 0; i < end; ++i) text[i] = (char)sector[40 + i];
    text[end] = 0;
    printf("volume [%s]\n", text);

    root_extent = cd_le32(sector + 156 + 2);
    root_size = cd_le32(sector + 156 + 10);
    printf("root extent %d size %d\n", root_extent, root_size);
    if (root_size == 0 || root_size > MAX_FILE_SECTORS * CD_SECTOR) return 0;
    sectors = (root_size + CD_SECTOR - 1) / CD_SECTOR;
    if (!cd_read_sectors(root_extent, sectors, file_data)) return 0;

    if (!cd_find_entry(file_data, sectors * CD_SECTOR, wanted, &extent, &size)) {
        printf("%s not found\n", wanted);
        return 0;
    }
    printf("%s extent %d size %d\n", wanted, extent, size);
    sectors = (size + CD_SECTOR - 1) / CD_SECTOR;
    if (sectors == 0 || sectors > MAX_FILE_SECTORS) return 0;
    if (!cd_read_sectors(extent, sectors, file_data)) return 0;
    printf("read %d sectors fnv1a %08x\n", sectors, fnv1a(file_data, size));
    printf("paused, stat %02x\n", cd_response[0]);

    for (i = 0; i < sectors * CD_SECTOR; ++i) file_data[i] = 0;
    cd_ack_delay_loops = LATE_ACK_LOOPS;
    if (!cd_read_sectors(extent, sectors, file_data)) return 0;
    printf("late acknowledges: read %d sectors fnv1a %08x\n", sectors, fnv1a(file_data, size));
    printf("paused, stat %02x\n", cd_response[0]);
    exit_critical();
    return 0;
}
