/* The native-world test game: enters level 0x1E once, keeps the camera words at (1024, -512,
   2048), and each frame projects the level's plane of triangles through the scenery routine and
   draws them flat red on black, all but the one at 3/4 width and 1/2 height. The level is
   1024 units in front of the camera, so with H 256 a vertex lands at (160 + X / 4, 120 + Y / 4). */
#include "game_scenery.h"

#define SCREEN_W 320u
#define SCREEN_H 240u
#define LEVEL_BYTE 0x8005F3ECu
#define CAMERA 0x80060768u
#define CAMERA_X 1024
#define CAMERA_Y (-512)
#define CAMERA_Z 2048
#define DEPTH 1024
#define RED 0x0000FFu

static const i32 kXs[5] = {-768, -256, 192, 576, 832};
static const i32 kYs[3] = {-576, -64, 512};
static u32 screen[3];

/* Projects three grid nodes and draws them as a flat red triangle. */
static void triangle(int c0, int r0, int c1, int r1, int c2, int r2) {
    const i32 xy[6] = {kXs[c0], kYs[r0], kXs[c1], kYs[r1], kXs[c2], kYs[r2]};
    project_game_triangle(xy, DEPTH, screen);
    gp0(0x20000000u | RED);
    gp0(screen[0]);
    gp0(screen[1]);
    gp0(screen[2]);
}

static void draw(u32 top) {
    gp0(0xE3000000u | (top << 10));
    gp0(0xE4000000u | ((top + SCREEN_H - 1) << 10) | (SCREEN_W - 1));
    gp0(0xE5000000u | (top << 11));
    gp0(0x02000000u);
    gp0(top << 16);
    gp0((SCREEN_H << 16) | SCREEN_W);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 4; ++c) {
            /* The cell's upper-right triangle, then its lower-left one. */
            if (!(c == 2 && r == 1)) triangle(c, r, c + 1, r, c + 1, r + 1);
            triangle(c, r, c + 1, r + 1, c, r + 1);
        }
    }
}

int main(void) {
    u32 seen, back;
    start_game_frames();
    poke32(LEVEL_BYTE, 0x1E);

    start_display();
    back = SCREEN_H;
    seen = vblanks;
    for (;;) {
        poke32(CAMERA, (u32)CAMERA_X);
        poke32(CAMERA + 4, (u32)CAMERA_Y);
        poke32(CAMERA + 8, (u32)CAMERA_Z);
        draw(back);
        while (vblanks == seen) {
        }
        seen = vblanks;
        gp1(0x05000000u | (back << 10));
        back = back ? 0 : SCREEN_H;
    }
    return 0;
}
