/* Sets up a 320x240 display and draws flat, shaded, textured and line primitives
   through the GPU ports, then reads one pixel back through GPUREAD. */
#include "guest.h"

static u32 xy(u32 x, u32 y) { return (y << 16) | x; }

int main(void) {
    u32 x, y;

    gp1(0x00000000);                  /* reset */
    gp1(0x08000001);                  /* 320 x 240, 15-bit */
    gp1(0x05000000);                  /* display start (0, 0) */
    gp1(0x03000000);                  /* display on */
    gp0(0xE1000000);
    gp0(0xE3000000);                  /* drawing area (0, 0) - (319, 239) */
    gp0(0xE4000000 | (239u << 10) | 319u);
    gp0(0xE5000000);

    gp0(0x02400000);                  /* fill: dark blue background */
    gp0(xy(0, 0));
    gp0(xy(320, 240));

    gp0(0x200000FF);                  /* flat red triangle */
    gp0(xy(10, 10));
    gp0(xy(50, 10));
    gp0(xy(10, 50));

    gp0(0x300000FF);                  /* shaded triangle: red, green, blue corners */
    gp0(xy(60, 10));
    gp0(0x0000FF00);
    gp0(xy(100, 10));
    gp0(0x00FF0000);
    gp0(xy(60, 50));

    gp0(0xA0000000);                  /* 16 x 16 texture at (320, 0): 4 x 4 blocks of yellow and white */
    gp0(xy(320, 0));
    gp0(xy(16, 16));
    for (y = 0; y < 16; ++y) {
        for (x = 0; x < 16; x += 2) {
            u32 pixel = (((x >> 2) ^ (y >> 2)) & 1) ? 0x7FFFu : 0x03FFu;
            gp0(pixel | (pixel << 16));
        }
    }
    gp0(0xE1000105);                  /* page x 5 (column 320), 15-bit */
    gp0(0x7D000000);                  /* raw textured 16 x 16 sprite */
    gp0(xy(110, 10));
    gp0(0);

    gp0(0x4000FF00);                  /* green line */
    gp0(xy(10, 60));
    gp0(xy(100, 60));

    gp0(0xC0000000);                  /* read (11, 11) back */
    gp0(xy(11, 11));
    gp0(xy(1, 1));
    printf("status %08x\n", peek32(GP1) & 0x1C000000u);
    printf("pixel %04x\n", peek32(GP0) & 0xFFFFu);
    return 0;
}
