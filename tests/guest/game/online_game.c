/* The online test game: a 320x240 15-bit picture of a floor and the characters standing on it,
   seen by a fixed camera, with the game's object routines at the American release's addresses
   (online_routines.S) so that online play can make, pose and remove characters in it.

   Memory: the object table holds OBJECT_SLOTS objects of OBJECT_SIZE bytes from OBJECTS, laid
   out as the game lays out its objects (first word, type 3, record, entry, self word, kind,
   "f5", position, rotation, scale, "f29", animation group and frame). The level byte and the
   player pointer are at the release's addresses; the camera words hold the fixed camera.
   Frame 60 opens level 2: the table is emptied, the player is made through the create routine
   (the first slot, at START_X, 0, START_Z) and only then is the player pointer written.
   Each frame: the floor (a 33 x 33 grid, 1089 vertices) is projected with the camera; every live
   object is updated (its logic moves it with the pad, never otherwise; its animation steps; its
   figure of 216 vertices is projected with the camera x its yaw and scale, which stay in the
   GTE when the update ends) and the after-update point is called; the display list goes out by
   DMA. A non-zero word at LEVEL_WANTED opens that level in the next frame; bit n of the word at
   UPDATE_SKIP leaves the object in slot n without updates; a non-zero word at DISC_READS reads a
   sector of the disc in each of that many frames. Animation groups: STAND (type 2) and WALK
   (type 1, 8 frames), 0x100 and 0x200 past the entry. Create faults on a kind whose descriptor
   cannot be read (0xFFFFFFF0); a non-zero word at REMOVE_REFUSES makes remove leave its object
   alone. The colours avoid the name tags' colours. */
#include "cdrom.h"

typedef short i16;

#include "online_sine.h"
#include "vblank.h"

#define SCREEN_W 320u
#define SCREEN_H 240u

#define LEVEL_BYTE (*(volatile u8*)0x8005F3ECu)
#define PLAYER_POINTER (*(volatile u32*)0x8006CB10u)
#define PLAYER_KIND 0x8006CB20u /* the player's kind: its descriptor holds the object size */
#define CAMERA_WORDS 0x80060768u

#define OBJECTS 0x80100000u
#define OBJECT_SIZE 0x200u
#define OBJECT_SLOTS 12u
#define RECORD 0x80120000u
#define ENTRY 0x80130000u
#define GROUP_STAND (ENTRY + 0x100u)
#define GROUP_WALK (ENTRY + 0x200u)
#define WALK_FRAMES 8u
#define REMOVE_REFUSES 0x80130010u
#define LEVEL_WANTED 0x80130014u  /* non-zero: that level opens next frame */
#define UPDATE_SKIP 0x80130018u   /* bit n set: the object in slot n is not updated */
#define DISC_READS 0x8013001Cu    /* non-zero: a disc sector is read in each of that many frames */
#define DISPLAY_LIST 0x80140000u

#define LEVEL_FRAME 60u
#define FIRST_LEVEL 2u
#define START_X 0
#define START_Z (2000 << 10)
#define STEP (8 << 10) /* position units per frame while a direction is held */

#define PAD_UP 0x0010u
#define PAD_RIGHT 0x0020u
#define PAD_DOWN 0x0040u
#define PAD_LEFT 0x0080u

/* Object words (byte offsets). */
#define O_FIRST 0
#define O_TYPE 4
#define O_RECORD 8
#define O_ENTRY 12
#define O_SELF 64
#define O_KIND 68
#define O_F5 84
#define O_POS 96
#define O_ROT 108
#define O_SCALE 120
#define O_LOGIC 176 /* what the logic routine returned in the last update */
#define O_F29 180
#define O_GROUP 232
#define O_FRAME 236

/* Camera: at (0, -900, 0), looking along +z, pitched down by 256 (22.5 degrees). */
#define CAMERA_Y (-900)
#define CAMERA_PITCH 256
#define PROJECTION_H 320

/* Floor: 33 x 33 nodes, 100 apart, x -1600..1600, z 400..3600, y 0. */
#define GRID 33
#define GRID_STEP 100
#define GRID_X0 (-1600)
#define GRID_Z0 400

/* Figure: 6 rings of 36 points. */
#define RINGS 6
#define RING_POINTS 36
#define FIGURE_VERTICES (RINGS * RING_POINTS)

/* Colours, 0x00BBGGRR. */
#define BACKGROUND 0x281018u
#define FLOOR_LIGHT 0x504848u
#define FLOOR_DARK 0x383030u
#define FIGURE_LIGHT 0x2870E0u
#define FIGURE_DARK 0x2058B0u

#define MTC2(reg, value) __asm__ volatile("mtc2 %0, $" #reg "\n\tnop\n\tnop" : : "r"(value))
#define CTC2(reg, value) __asm__ volatile("ctc2 %0, $" #reg "\n\tnop\n\tnop" : : "r"(value))
#define MFC2(reg) ({ u32 v_; __asm__ volatile("mfc2 %0, $" #reg "\n\tnop" : "=r"(v_)); v_; })
#define RTPS() __asm__ volatile("nop\n\tnop\n\tc2 0x0180001" : : : "memory")

/* The routines at the release's addresses (online_routines.S). */
void open_level(u32 mode, u32 level);
void after_object_update(void);
u32 create_object(u32 kind, u32 a1, u32 a2, u32 a3);
void remove_object(u32 object, u32 a1);
void update_object(u32 object);
i32 object_logic(u32 object);
void step_animation(u32 object);

static u8 pad_buffers[2][34];
static u32 held;
static u8 sector[CD_SECTOR] __attribute__((aligned(4)));
static i32 camera[9]; /* rotation, 4096 = 1 */
static i16 figure[FIGURE_VERTICES][3];
static u32 screen[GRID * GRID];
static u32* list_next;

static inline u32 word(u32 object, u32 offset) { return *(volatile u32*)(object + offset); }
static inline void set_word(u32 object, u32 offset, u32 value) { *(volatile u32*)(object + offset) = value; }

static u32 held_buttons(void) {
    if (pad_buffers[0][0] != 0) return 0;
    return ~(pad_buffers[0][2] | ((u32)pad_buffers[0][3] << 8)) & 0xFFFFu;
}

/* sin and cos of a 12-bit angle, in 4096ths. */
static i32 sine(u32 angle) {
    angle &= 4095;
    if (angle <= 1024) return kQuarterSine[angle];
    if (angle <= 2048) return kQuarterSine[2048 - angle];
    if (angle <= 3072) return -kQuarterSine[angle - 2048];
    return -kQuarterSine[4096 - angle];
}
static i32 cosine(u32 angle) { return sine(angle + 1024); }

static i32 clamp(i32 v, i32 low, i32 high) { return v < low ? low : v > high ? high : v; }

/* ---- display list: one node per primitive, sent by DMA ---- */

static void list_begin(u32 top) {
    list_next = (u32*)DISPLAY_LIST;
    {
        u32* n = list_next;
        n[1] = 0xE3000000u | (top << 10);
        n[2] = 0xE4000000u | ((top + SCREEN_H - 1) << 10) | (SCREEN_W - 1);
        n[3] = 0xE5000000u | (top << 11);
        n[4] = 0x02000000u | BACKGROUND;
        n[5] = top << 16;
        n[6] = (SCREEN_H << 16) | SCREEN_W;
        n[0] = (6u << 24) | ((u32)(n + 7) & 0xFFFFFFu);
        list_next = n + 7;
    }
}

/* A flat quad, corners in strip order. */
static void quad(u32 colour, u32 a, u32 b, u32 c, u32 d) {
    u32* n = list_next;
    n[1] = 0x28000000u | colour;
    n[2] = a;
    n[3] = b;
    n[4] = c;
    n[5] = d;
    n[0] = (5u << 24) | ((u32)(n + 6) & 0xFFFFFFu);
    list_next = n + 6;
}

static void list_send(void) {
    *list_next = 0x00FFFFFFu;
    while (peek32(DMA_CHCR(2)) & 0x01000000u) {
    }
    poke32(DMA_DPCR, peek32(DMA_DPCR) | 0x800u);
    poke32(GP1, 0x04000002u);
    poke32(DMA_MADR(2), DISPLAY_LIST);
    poke32(DMA_BCR(2), 0);
    poke32(DMA_CHCR(2), 0x01000401u);
}

/* ---- GTE ---- */

static u32 pair(i32 low, i32 high) { return ((u32)(u16)high << 16) | (u16)low; }

static void load_transform(const i32 r[9], i32 tx, i32 ty, i32 tz) {
    CTC2(0, pair(r[0], r[1]));
    CTC2(1, pair(r[2], r[3]));
    CTC2(2, pair(r[4], r[5]));
    CTC2(3, pair(r[6], r[7]));
    CTC2(4, (u32)(u16)r[8]);
    CTC2(5, tx);
    CTC2(6, ty);
    CTC2(7, tz);
}

static u32 project(i32 x, i32 y, i32 z) {
    MTC2(0, pair(x, y));
    MTC2(1, (u32)z);
    RTPS();
    return MFC2(14);
}

/* The camera's view of a world point relative to the camera: camera x d / 4096. */
static void view(const i32 d[3], i32 out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = (camera[3 * i] * d[0] + camera[3 * i + 1] * d[1] + camera[3 * i + 2] * d[2]) >> 12;
}

static i32 screen_x(u32 sxy) { return (i32)(i16)(sxy & 0xFFFF); }
static i32 screen_y(u32 sxy) { return (i32)(i16)(sxy >> 16); }

/* ---- the floor ---- */

static void draw_floor(void) {
    const i32 to_origin[3] = {0, -CAMERA_Y, 0};
    i32 t[3];
    view(to_origin, t);
    load_transform(camera, t[0], t[1], t[2]);
    for (int j = 0; j < GRID; ++j) {
        for (int i = 0; i < GRID; ++i) screen[j * GRID + i] = project(GRID_X0 + i * GRID_STEP, 0, GRID_Z0 + j * GRID_STEP);
    }
    for (int j = 0; j + 1 < GRID; ++j) {
        for (int i = 0; i + 1 < GRID; ++i) {
            const u32* s = screen + j * GRID + i;
            quad(((i + j) & 1) ? FLOOR_DARK : FLOOR_LIGHT, s[GRID], s[GRID + 1], s[0], s[1]);
        }
    }
}

/* ---- objects ---- */

static int in_table(u32 object) {
    return object >= OBJECTS && object < OBJECTS + OBJECT_SLOTS * OBJECT_SIZE && (object - OBJECTS) % OBJECT_SIZE == 0;
}

u32 create_object_body(u32 kind, u32 a1, u32 a2, u32 a3) {
    const u32 size = *(volatile u32*)kind; /* the kind's descriptor */
    (void)a1;
    (void)a2;
    (void)a3;
    if (kind != PLAYER_KIND || size == 0 || size > OBJECT_SIZE) return 0;
    for (u32 slot = 0; slot < OBJECT_SLOTS; ++slot) {
        const u32 o = OBJECTS + slot * OBJECT_SIZE;
        if (word(o, O_FIRST) != 0) continue;
        for (u32 at = 0; at < OBJECT_SIZE; at += 4) set_word(o, at, 0);
        set_word(o, O_TYPE, 3);
        set_word(o, O_RECORD, RECORD);
        set_word(o, O_ENTRY, ENTRY);
        set_word(o, O_SELF, o);
        set_word(o, O_KIND, kind);
        set_word(o, O_POS, (u32)START_X);
        set_word(o, O_POS + 8, (u32)START_Z);
        for (u32 a = 0; a < 3; ++a) set_word(o, O_SCALE + 4 * a, 4096);
        set_word(o, O_F29, 1);
        set_word(o, O_GROUP, GROUP_STAND);
        set_word(o, O_FIRST, 1);
        return o;
    }
    return 0;
}

void remove_object_body(u32 object, u32 a1) {
    (void)a1;
    if (word(REMOVE_REFUSES, 0) != 0 || !in_table(object)) return;
    set_word(object, O_FIRST, 0);
    set_word(object, O_SELF, 0);
}

void open_level_body(u32 mode, u32 level) {
    u32 player;
    if (mode != 0) return;
    LEVEL_BYTE = (u8)level;
    for (u32 at = 0; at < OBJECT_SLOTS * OBJECT_SIZE; at += 4) set_word(OBJECTS, at, 0);
    player = create_object(PLAYER_KIND, 0, 1, 0);
    if (player == 0) return;
    set_word(player, O_F5, player);
    PLAYER_POINTER = player;
}

/* The character's logic: it walks with the pad and stands otherwise. */
i32 object_logic_body(u32 object) {
    i32 dx = 0, dz = 0;
    u32 group;
    if (held & PAD_RIGHT) dx = STEP;
    if (held & PAD_LEFT) dx = -STEP;
    if (held & PAD_UP) dz = STEP;
    if (held & PAD_DOWN) dz = -STEP;
    set_word(object, O_POS, word(object, O_POS) + (u32)dx);
    set_word(object, O_POS + 8, word(object, O_POS + 8) + (u32)dz);
    if (dx > 0) set_word(object, O_ROT + 4, 1024);
    if (dx < 0) set_word(object, O_ROT + 4, 3072);
    if (dz > 0) set_word(object, O_ROT + 4, 2048);
    if (dz < 0) set_word(object, O_ROT + 4, 0);
    group = (dx || dz) ? GROUP_WALK : GROUP_STAND;
    if (word(object, O_GROUP) != group) {
        set_word(object, O_GROUP, group);
        set_word(object, O_FRAME, 0);
    }
    return 0;
}

void animation_step_body(u32 object) {
    const u32 group = word(object, O_GROUP);
    u32 frame;
    if (group < 0x80010000u || group > 0x801FFFBFu) return;
    frame = word(object, O_FRAME) + 0x100;
    if (*(volatile u8*)group == 1 && (frame >> 8) >= (word(group, 0) >> 16)) frame &= 0xFF;
    set_word(object, O_FRAME, frame);
}

/* The figure of an object: camera x yaw x scale, projected and drawn facing the camera. */
static void draw_figure(u32 object) {
    const u32 yaw = word(object, O_ROT + 4);
    const i32 c = cosine(yaw), s = sine(yaw);
    i32 scale[3], m[9], r[9], d[3], t[3];
    static u32 points[FIGURE_VERTICES];
    for (int a = 0; a < 3; ++a) scale[a] = clamp((i32)word(object, O_SCALE + 4 * a), 0, 7 * 4096);
    /* yaw x scale: the yaw about y, each column scaled by its axis */
    m[0] = (c * scale[0]) >> 12;
    m[1] = 0;
    m[2] = (s * scale[2]) >> 12;
    m[3] = 0;
    m[4] = scale[1];
    m[5] = 0;
    m[6] = (-s * scale[0]) >> 12;
    m[7] = 0;
    m[8] = (c * scale[2]) >> 12;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[3 * i + j] = (camera[3 * i] * m[j] + camera[3 * i + 1] * m[3 + j] + camera[3 * i + 2] * m[6 + j]) >> 12;
        }
    }
    for (int a = 0; a < 3; ++a) d[a] = clamp((i32)word(object, O_POS + 4 * a) >> 10, -30000, 30000);
    d[1] -= CAMERA_Y;
    view(d, t);
    load_transform(r, t[0], t[1], t[2]);
    for (int v = 0; v < FIGURE_VERTICES; ++v) points[v] = project(figure[v][0], figure[v][1], figure[v][2]);
    for (int k = 0; k + 1 < RINGS; ++k) {
        for (int j = 0; j < RING_POINTS; ++j) {
            const u32 a = points[k * RING_POINTS + j], b = points[k * RING_POINTS + (j + 1) % RING_POINTS];
            const u32 e = points[(k + 1) * RING_POINTS + j], f = points[(k + 1) * RING_POINTS + (j + 1) % RING_POINTS];
            const i32 cross = (screen_x(b) - screen_x(a)) * (screen_y(e) - screen_y(a)) -
                              (screen_y(b) - screen_y(a)) * (screen_x(e) - screen_x(a));
            if (cross >= 0) continue;
            quad((j & 1) ? FIGURE_DARK : FIGURE_LIGHT, a, b, e, f);
        }
    }
}

void update_object_body(u32 object) {
    set_word(object, O_LOGIC, (u32)object_logic(object));
    step_animation(object);
    draw_figure(object);
}

/* ---- start ---- */

static void make_figure(void) {
    static const i16 radius[RINGS] = {56, 64, 64, 48, 56, 32};
    for (int k = 0; k < RINGS; ++k) {
        for (int j = 0; j < RING_POINTS; ++j) {
            const u32 angle = (u32)j * 4096u / RING_POINTS;
            i16* v = figure[k * RING_POINTS + j];
            v[0] = (i16)((radius[k] * cosine(angle)) >> 12);
            v[1] = (i16)(-48 * k);
            v[2] = (i16)((radius[k] * sine(angle)) >> 12);
        }
    }
}

static void make_camera(void) {
    const i32 c = cosine(CAMERA_PITCH), s = sine(CAMERA_PITCH);
    camera[0] = 4096;
    camera[1] = 0;
    camera[2] = 0;
    camera[3] = 0;
    camera[4] = c;
    camera[5] = -s;
    camera[6] = 0;
    camera[7] = s;
    camera[8] = c;
    poke32(CAMERA_WORDS, 0);
    poke32(CAMERA_WORDS + 4, (u32)CAMERA_Y);
    poke32(CAMERA_WORDS + 8, 0);
}

int main(void) {
    u32 seen, back, in_level = 0;

    enter_critical();
    install_interrupt_hook(on_interrupt);
    poke32(I_STAT, 0);
    poke32(I_MASK, 1);
    bios_init_pad(pad_buffers[0], sizeof pad_buffers[0], pad_buffers[1], sizeof pad_buffers[1]);
    bios_start_pad();
    cd_init();
    exit_critical();

    LEVEL_BYTE = 0xFF;
    PLAYER_POINTER = 0;
    poke32(PLAYER_KIND, OBJECT_SIZE);
    poke32(GROUP_STAND, 2);
    poke32(GROUP_WALK, (WALK_FRAMES << 16) | 1);
    poke32(REMOVE_REFUSES, 0);
    poke32(LEVEL_WANTED, 0);
    poke32(UPDATE_SKIP, 0);
    poke32(DISC_READS, 0);
    make_figure();
    make_camera();
    CTC2(24, 160 << 16);
    CTC2(25, 120 << 16);
    CTC2(26, PROJECTION_H);

    poke32(GP1, 0x00000000);  /* reset */
    poke32(GP1, 0x08000001);  /* 320 x 240, 15-bit */
    poke32(GP0, 0xE1000400);  /* drawing into the shown area allowed */
    poke32(GP1, 0x05000000);
    poke32(GP1, 0x03000000);
    back = SCREEN_H;

    seen = vblanks;
    for (;;) {
        while (vblanks == seen) {
        }
        seen = vblanks;
        poke32(GP1, 0x05000000u | (back << 10)); /* show the frame drawn last */
        back = back ? 0 : SCREEN_H;

        if (!in_level && seen >= LEVEL_FRAME) {
            open_level(0, FIRST_LEVEL);
            in_level = 1;
        }
        if (peek32(LEVEL_WANTED) != 0) {
            open_level(0, peek32(LEVEL_WANTED));
            poke32(LEVEL_WANTED, 0);
        }
        if (peek32(DISC_READS) != 0) {
            cd_read_sectors(16, 1, sector);
            poke32(DISC_READS, peek32(DISC_READS) - 1);
        }
        held = held_buttons();
        list_begin(back);
        draw_floor();
        for (u32 slot = 0; slot < OBJECT_SLOTS; ++slot) {
            const u32 o = OBJECTS + slot * OBJECT_SIZE;
            if (word(o, O_FIRST) == 0 || word(o, O_TYPE) != 3 || (peek32(UPDATE_SKIP) >> slot & 1)) continue;
            update_object(o);
            after_object_update();
        }
        list_send();
    }
    return 0;
}
