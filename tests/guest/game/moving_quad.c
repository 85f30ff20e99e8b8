/* The moving-quad game, for in-between pictures: a 320x240 15-bit picture, double-buffered.
   Each picture is a background fill and one 16x16 textured quad (raw, 15-bit texels from a
   texture uploaded once at start to VRAM x 640) at y 112, 8 pixels further right than in the
   picture before (back to x 0 at the right edge). A new picture is shown every second
   vertical blank, right after it.
   Switches, by --poke (they are read before every picture):
     0x80010000  period: vertical blanks per picture (0 = 2)
     0x80010004  non-zero: the texture is uploaded again with every picture */
#include "guest.h"
#include "vblank.h"

#define SCREEN_W 320u
#define SCREEN_H 240u
#define QUAD 16u
#define QUAD_Y 112u
#define STEP 8u
#define TEXTURE_X 640u
#define TEXTURE_PAGE (TEXTURE_X / 64u | 2u << 7) /* page x 10, 15-bit texels */
#define BACKGROUND 0x602010u                     /* 0x00BBGGRR */
#define PERIOD_WORD 0x80010000u
#define UPLOAD_WORD 0x80010004u

static u16 texture[QUAD * QUAD];

static void upload_texture(void) {
    u32 i;
    gp0(0x01000000u);
    gp0(0xA0000000u);
    gp0(TEXTURE_X);
    gp0((QUAD << 16) | QUAD);
    for (i = 0; i < QUAD * QUAD; i += 2) gp0(texture[i] | ((u32)texture[i + 1] << 16));
}

/* Draws a picture into the buffer at VRAM row `top`. */
static void draw(u32 top, u32 x) {
    gp0(0xE3000000u | (top << 10));
    gp0(0xE4000000u | ((top + SCREEN_H - 1) << 10) | (SCREEN_W - 1));
    gp0(0xE5000000u | (top << 11));
    gp0(0x02000000u | BACKGROUND);
    gp0(top << 16);
    gp0((SCREEN_H << 16) | SCREEN_W);
    if (peek32(UPLOAD_WORD)) upload_texture();
    gp0(0x2D808080u); /* textured four-point polygon, opaque, raw texels */
    gp0((QUAD_Y << 16) | x);
    gp0(0);
    gp0((QUAD_Y << 16) | (x + QUAD));
    gp0((TEXTURE_PAGE << 16) | QUAD);
    gp0(((QUAD_Y + QUAD) << 16) | x);
    gp0(QUAD << 8);
    gp0(((QUAD_Y + QUAD) << 16) | (x + QUAD));
    gp0((QUAD << 8) | QUAD);
}

int main(void) {
    u32 x = 0, u, v, seen, back, period;

    for (v = 0; v < QUAD; ++v) {
        for (u = 0; u < QUAD; ++u) texture[v * QUAD + u] = (u16)(u * 2 | (v * 2) << 5 | 31u << 10);
    }
    start_vblank_count();

    gp1(0x00000000);  /* reset */
    gp1(0x08000001);  /* 320 x 240, 15-bit */
    gp0(0xE1000400);  /* drawing into the shown area allowed */
    upload_texture();
    draw(0, x);
    gp1(0x05000000);  /* show (0, 0) */
    gp1(0x03000000);  /* display on */
    back = SCREEN_H;
    x += STEP;
    draw(back, x);

    seen = vblanks;
    for (;;) {
        period = peek32(PERIOD_WORD);
        if (period == 0) period = 2;
        while (vblanks - seen < period) {
        }
        seen = vblanks;
        gp1(0x05000000u | (back << 10)); /* show the picture drawn last */
        back = back ? 0 : SCREEN_H;
        x = x + STEP > SCREEN_W - QUAD ? 0 : x + STEP;
        draw(back, x);
    }
    return 0;
}
