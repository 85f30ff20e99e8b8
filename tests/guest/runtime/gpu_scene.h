/* A small GPU scene as GP0 packets, shared by the programs that send it through the
   ports and by DMA: fill, flat and shaded triangles, a textured quad and a line. */
#ifndef GPU_SCENE_H
#define GPU_SCENE_H
#include "guest.h"

#define SCENE_XY(x, y) ((((u32)(y)) << 16) | (u32)(x))

/* Each packet: word count, then the words. A count of 0 ends the scene. */
static const u32 gpu_scene[] = {
    1, 0xE1000000,
    1, 0xE3000000,
    1, 0xE4000000 | (239u << 10) | 319u,
    1, 0xE5000000,
    3, 0x02302010, SCENE_XY(0, 0), SCENE_XY(320, 240),
    4, 0x200000FF, SCENE_XY(10, 10), SCENE_XY(50, 10), SCENE_XY(10, 50),
    6, 0x300000FF, SCENE_XY(60, 10), 0x0000FF00, SCENE_XY(100, 10), 0x00FF0000, SCENE_XY(60, 50),
    1, 0xE1000105,
    9, 0x2C808080, SCENE_XY(120, 20), 0x00000000, SCENE_XY(150, 25), 0x01050010, SCENE_XY(115, 60), 0x00001000,
       SCENE_XY(160, 55), 0x00001010,
    5, 0x52FF8000, SCENE_XY(10, 70), 0x000000FF, SCENE_XY(200, 120), 0,
    0,
};

/* The 16 x 16 texture at (320, 0): 4 x 4 checks of yellow and white, two pixels a word. */
static inline u32 scene_texture_word(u32 index) {
    const u32 y = index / 8, x = (index % 8) * 2;
    const u32 pixel = (((x >> 2) ^ (y >> 2)) & 1) ? 0x7FFFu : 0x03FFu;
    return pixel | (pixel << 16);
}

static inline void scene_display_on(void) {
    poke32(GP1, 0x00000000);
    poke32(GP1, 0x08000001);
    poke32(GP1, 0x05000000);
    poke32(GP1, 0x03000000);
}

#endif
