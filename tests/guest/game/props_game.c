/* The props test game (NTSC-U layout). Each frame it updates its objects through the game's
   object routines, projects a wall of 120 dark blue triangles 2000 in front of the camera through
   the scenery routine and sends them as one display list. The mode word at 0x800FFFF0 picks the
   scene, read every frame:
     0: level 2, the player at x 1166, z 471 falling from height 700 onto the built-in box;
     1: level 0x1E, the player standing at 45024, 387, 172400;
     2: as 1, with a create-object routine that never returns;
     3: as 1, with three crates tagged by earlier versions (0x50524F50 twice, 0x32505250).
   In modes 1 and 3 the game destroys the object of its second slot (the first crate made) 100
   frames after the mode began. */
#include "game_scenery.h"

#define SCREEN_W 320u
#define SCREEN_H 240u
#define MODE 0x800FFFF0u
#define LEVEL_BYTE 0x8005F3ECu
#define CAMERA 0x80060768u
#define PLAYER_POINTER 0x8006CB10u
#define POOL 0x80100000u
#define SLOT_SIZE 512u
#define SLOTS 48u
#define UNIT 256
#define GRAVITY 40000
#define BLUE 0x800000u
#define COLS 10
#define ROWS 6
#define DEPTH 2000

/* Type descriptors: the crate's word at +4 is the crate type's mark. */
static const u32 crate_descriptor[2] = {0, 0x4AC42E4Du};
static const u32 player_descriptor[2] = {0, 0x504C4159u};
static u32 screen[3];
static u32 list[1024];
static u32 list_at, list_previous;

static u32 word(u32 object, u32 offset) { return peek32(object + offset); }
static void set(u32 object, u32 offset, u32 value) { poke32(object + offset, value); }

/* An object slot made live: first word, state 3, descriptor, self. */
static void make_live(u32 object, const u32* descriptor) {
    for (u32 i = 0; i < SLOT_SIZE; i += 4) set(object, i, 0);
    set(object, 0, 1);
    set(object, 4, 3);
    set(object, 12, (u32)descriptor);
    set(object, 64, object);
}

/* The game's create-object routine: a crate of the subtype in the first free slot after the
   player's, its first argument kept at +68; in mode 2 it spins. */
__attribute__((noipa, section(".text.create_object"))) u32 create_object(u32 type, u32 kind, u32 subtype,
                                                                              u32 unused) {
    (void)kind;
    (void)unused;
    if (peek32(MODE) == 2) {
        for (;;) {
            if (peek32(MODE) == 0xDEADu) break;
        }
    }
    for (u32 slot = 1; slot < SLOTS; ++slot) {
        const u32 object = POOL + slot * SLOT_SIZE;
        if (word(object, 0) != 0) continue;
        make_live(object, crate_descriptor);
        set(object, 68, type);
        set(object, 180, subtype);
        return object;
    }
    return 0;
}

/* The game's remove-object routine: the slot cleared (never the player's). */
__attribute__((noipa, section(".text.remove_object"))) void remove_object(u32 object, u32 unused) {
    (void)unused;
    if (object < POOL + SLOT_SIZE || object >= POOL + SLOTS * SLOT_SIZE) return;
    for (u32 i = 0; i < SLOT_SIZE; i += 4) set(object, i, 0);
}

/* The player falls in mode 0 and stops on the floor at height 0; everything else stands. */
__attribute__((noipa, section(".text.object_update"))) void object_update(u32 object) {
    if (word(object, 12) != (u32)player_descriptor || peek32(MODE) != 0) return;
    i32 y = (i32)word(object, 100);
    i32 vy = (i32)word(object, 136) - GRAVITY;
    y += vy >> 6;
    if (y < 0) y = 0, vy = 0;
    set(object, 100, (u32)y);
    set(object, 136, (u32)vy);
}

__attribute__((noipa, section(".text.after_update"))) void after_update(void) { __asm__ volatile(""); }

/* Appends one packet of `count` words as a node of the display list. */
static void packet(const u32* words, u32 count) {
    if (list_previous != 0xFFFFFFFFu)
        list[list_previous] = (list[list_previous] & 0xFF000000u) | ((u32)&list[list_at] & 0xFFFFFFu);
    list[list_at] = (count << 24) | 0xFFFFFFu;
    for (u32 n = 0; n < count; ++n) list[list_at + 1 + n] = words[n];
    list_previous = list_at;
    list_at += count + 1;
}

static void triangle(i32 x0, i32 y0, i32 x1, i32 y1, i32 x2, i32 y2) {
    const i32 xy[6] = {x0, y0, x1, y1, x2, y2};
    project_game_triangle(xy, DEPTH, screen);
    const u32 words[4] = {0x20000000u | BLUE, screen[0], screen[1], screen[2]};
    packet(words, 4);
}

static void wait_dma2(void) {
    while (peek32(DMA_CHCR(2)) & 0x01000000u) {
    }
}

static void draw(u32 top) {
    list_at = 0;
    list_previous = 0xFFFFFFFFu;
    const u32 setup[4] = {0xE1000400u, 0xE3000000u | (top << 10),
                          0xE4000000u | ((top + SCREEN_H - 1) << 10) | (SCREEN_W - 1), 0xE5000000u | (top << 11)};
    packet(setup, 4);
    const u32 fill[3] = {0x02000000u, top << 16, (SCREEN_H << 16) | SCREEN_W};
    packet(fill, 3);
    for (i32 r = 0; r < ROWS; ++r) {
        for (i32 c = 0; c < COLS; ++c) {
            const i32 x0 = -1250 + 250 * c, x1 = x0 + 250, y0 = -960 + 320 * r, y1 = y0 + 320;
            triangle(x0, y0, x1, y0, x1, y1);
            triangle(x0, y0, x1, y1, x0, y1);
        }
    }
    poke32(GP1, 0x04000002u);
    poke32(DMA_MADR(2), (u32)list);
    poke32(DMA_BCR(2), 0);
    poke32(DMA_CHCR(2), 0x01000401u);
    wait_dma2();
}

/* Sets up the scene of a mode: level, player and camera; mode 3 also its old crates. */
static void start_mode(u32 mode) {
    /* Level, player position, camera position: the box scene, then the crate scene. */
    static const i32 scenes[2][7] = {{2, 1166, 700, 471, 1166, 212, -529},
                                     {0x1E, 45024, 387, 172400, 45024, 500, 171400}};
    const i32* scene = scenes[mode == 0 ? 0 : 1];
    const u32 player = POOL;
    for (u32 slot = 0; slot < SLOTS; ++slot) remove_object(POOL + slot * SLOT_SIZE, 0);
    make_live(player, player_descriptor);
    poke32(PLAYER_POINTER, player);
    poke32(LEVEL_BYTE, (u32)scene[0]);
    for (u32 axis = 0; axis < 3; ++axis) {
        set(player, 96 + 4 * axis, (u32)(scene[1 + axis] * UNIT));
        poke32(CAMERA + 4 * axis, (u32)scene[4 + axis]);
    }
    if (mode == 3) {
        const u32 tags[3] = {0x50524F50u, 0x50524F50u, 0x32505250u};
        for (u32 i = 0; i < 3; ++i) {
            const u32 object = POOL + (SLOTS - 1 - i) * SLOT_SIZE;
            make_live(object, crate_descriptor);
            set(object, 96, (44000 + 400 * i) * UNIT);
            set(object, 104, 172000 * UNIT);
            set(object, 316, tags[i]);
        }
    }
}

int main(void) {
    u32 seen, back, mode = 0xFFFFFFFFu, frames = 0;
    start_game_frames();

    poke32(GP1, 0x00000000);
    poke32(GP1, 0x08000001);
    poke32(GP1, 0x03000000);
    back = SCREEN_H;
    seen = vblanks;
    for (;;) {
        const u32 wanted = peek32(MODE);
        if (wanted != mode) {
            mode = wanted;
            start_mode(mode);
            frames = 0;
        }
        if (++frames == 100 && (mode == 1 || mode == 3)) remove_object(POOL + SLOT_SIZE, 0);
        for (u32 slot = 0; slot < SLOTS; ++slot) {
            const u32 object = POOL + slot * SLOT_SIZE;
            if (word(object, 0) == 0 || word(object, 4) != 3) continue;
            object_update(object);
            after_update();
        }
        draw(back);
        while (vblanks == seen) {
        }
        seen = vblanks;
        poke32(GP1, 0x05000000u | (back << 10));
        back = back ? 0 : SCREEN_H;
    }
    return 0;
}
