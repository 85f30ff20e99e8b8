/* What the game-layout test games share: a vertical-blank counter, the GTE set up as the camera
   (identity rotation, no translation, h 256, screen centre 160, 120) and triangles projected
   through the scenery routine at the game's first scenery address (game/scenery.S). */
#ifndef GAME_SCENERY_H
#define GAME_SCENERY_H
#include "guest.h"
#include "vblank.h"

void project_triangle(void);

#define GAME_CTC2(reg, value) __asm__ volatile("ctc2 %0, $" #reg : : "r"(value))

/* Counts vertical blanks in `vblanks` and sets up the GTE's camera. */
static inline void start_game_frames(void) {
    start_vblank_count();
    GAME_CTC2(0, 0x1000); GAME_CTC2(1, 0); GAME_CTC2(2, 0x1000); GAME_CTC2(3, 0); GAME_CTC2(4, 0x1000);
    GAME_CTC2(5, 0); GAME_CTC2(6, 0); GAME_CTC2(7, 0);
    GAME_CTC2(24, 160 << 16); GAME_CTC2(25, 120 << 16); GAME_CTC2(26, 256);
}

static inline u32 game_xy(i32 x, i32 y) { return ((u32)(u16)y << 16) | (u16)x; }

/* Projects three vertices at one depth through the scenery routine; `screen` gets their screen
   positions as GP0 vertex words. */
static inline void project_game_triangle(const i32 xy[6], i32 depth, u32 screen[3]) {
    static u32 vertices[6];
    for (int i = 0; i < 3; ++i) {
        vertices[2 * i] = game_xy(xy[2 * i], xy[2 * i + 1]);
        vertices[2 * i + 1] = (u32)depth;
    }
    const u32* v = vertices;
    __asm__ volatile("lwc2 $0, 0(%0)\n\tlwc2 $1, 4(%0)\n\tlwc2 $2, 8(%0)\n\t"
                     "lwc2 $3, 12(%0)\n\tlwc2 $4, 16(%0)\n\tlwc2 $5, 20(%0)\n\tnop\n\tnop"
                     : : "r"(v) : "memory");
    project_triangle();
    __asm__ volatile("swc2 $12, 0(%0)\n\tswc2 $13, 4(%0)\n\tswc2 $14, 8(%0)" : : "r"(screen) : "memory");
}

#endif
