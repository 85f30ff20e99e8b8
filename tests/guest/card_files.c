/* Card files through the BIOS: the first run creates two files, a later run finds
   them on the reloaded card, reads one back and erases the other. */
#include "guest.h"

static void list(void) {
    u8 entry[40];
    void* found;
    for (found = bios_first_file("bu00:*", entry); found; found = bios_next_file(entry)) {
        printf("file %s size %d block %d\n", (const char*)entry, *(u32*)(entry + 24), *(u32*)(entry + 32));
    }
}

int main(void) {
    char text[16];
    int h = bios_open("bu00:ZT2TEST", 1);
    if (h >= 0) {
        int n = bios_read(h, text, 11);
        bios_close(h);
        printf("found ZT2TEST: read %d: %s\n", n, text);
        printf("erase %d\n", bios_erase("bu00:OTHER"));
        printf("erase again %d\n", bios_erase("bu00:OTHER"));
    } else {
        int w;
        h = bios_open("bu00:ZT2TEST", 0x10202);
        w = bios_write(h, "hello card", 11);
        printf("created %d wrote %d closed %d\n", h, w, bios_close(h));
        h = bios_open("bu00:OTHER", 0x20202);
        printf("created %d closed %d\n", h, bios_close(h));
        printf("wrong device %d\n", bios_open("bu10:X", 0x10202));
    }
    list();
    return 0;
}
