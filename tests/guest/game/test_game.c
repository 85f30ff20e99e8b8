/* The test game: a 320x240 15-bit picture, double-buffered and flipped right after each
   vertical blank. The background is the colour in S0\COLOUR.BIN (red, green, blue bytes),
   read through the CD-ROM controller at start. A 16x16 square starts at (16, 112) and moves
   one pixel right per frame while RIGHT is held, left while LEFT is held; it is white, red
   while CROSS is held. The pad comes through the BIOS pad buffers. The note of
   runtime/tone.c sounds from frame 10 to frame 70.
   For the system's features it reads: the level byte (current_level, the release's address)
   is 0xFF at start and set to 0x02 once at frame 60; the page allocator is called three times at
   start and twice per frame while SELECT is held; the square's row is 52 plus the first
   level's number (112, or 54 once the intro skip made it 2); the square's colour, 0x00BBGGRR,
   is the word at SQUARE_COLOUR (0x8004AFF0), white at start, read each frame. */
#include "cdrom.h"
#include "tone.h"
#include "vblank.h"

#define SCREEN_W 320u
#define SCREEN_H 240u
#define SQUARE 16u
#define START_X 16u
#define START_Y 112u
#define NOTE_ON_FRAME 10u
#define NOTE_OFF_FRAME 70u

#define PAD_SELECT 0x0001u
#define PAD_RIGHT 0x0020u
#define PAD_LEFT 0x0080u
#define PAD_CROSS 0x4000u

#define LEVEL_FRAME 60u
#define SQUARE_COLOUR ((volatile u32*)0x8004AFF0u)

#define WHITE 0xFFFFFFu
#define RED 0x0000FFu

extern volatile u8 current_level;
void page_allocator(void);
u32 first_level(void);

static u8 pad_buffers[2][34];
static u8 sectors[2 * CD_SECTOR] __attribute__((aligned(4)));

/* Reads the directory at `extent` (at most two sectors) into `sectors`; its size in bytes. */
static u32 read_directory(u32 extent, u32 size) {
    u32 count = (size + CD_SECTOR - 1) / CD_SECTOR;
    if (count == 0) return 0;
    if (count > 2) count = 2;
    return cd_read_sectors(extent, count, sectors) ? count * CD_SECTOR : 0;
}

/* The three bytes of S0\COLOUR.BIN as 0x00BBGGRR; 0 (black) when they cannot be read. */
static u32 read_colour(void) {
    static const u8 double_speed = 0x80;
    u32 extent, size, bytes;
    if (!cd_command(0x0E, &double_speed, 1, "Setmode")) return 0;
    if (!cd_read_sectors(16, 1, sectors)) return 0;
    bytes = read_directory(cd_le32(sectors + 156 + 2), cd_le32(sectors + 156 + 10));
    if (!bytes || !cd_find_entry(sectors, bytes, "S0", &extent, &size)) {
        printf("no folder S0 on the disc\n");
        return 0;
    }
    bytes = read_directory(extent, size);
    if (!bytes || !cd_find_entry(sectors, bytes, "COLOUR.BIN;1", &extent, &size) || size < 3) {
        printf("no S0\\COLOUR.BIN on the disc\n");
        return 0;
    }
    if (!cd_read_sectors(extent, 1, sectors)) return 0;
    return sectors[0] | (sectors[1] << 8) | ((u32)sectors[2] << 16);
}

/* Buttons held on the first pad (set bits), from the buffer the BIOS fills each vblank. */
static u32 held_buttons(void) {
    if (pad_buffers[0][0] != 0) return 0;
    return ~(pad_buffers[0][2] | ((u32)pad_buffers[0][3] << 8)) & 0xFFFFu;
}

/* Draws a frame into the buffer at VRAM row `top`. */
static void draw(u32 top, u32 background, u32 x, u32 y, u32 colour) {
    gp0(0xE3000000u | (top << 10));
    gp0(0xE4000000u | ((top + SCREEN_H - 1) << 10) | (SCREEN_W - 1));
    gp0(0xE5000000u | (top << 11));
    gp0(0x02000000u | background);
    gp0(top << 16);
    gp0((SCREEN_H << 16) | SCREEN_W);
    gp0(0x60000000u | colour); /* flat rectangle, size given */
    gp0((y << 16) | x);
    gp0((SQUARE << 16) | SQUARE);
}

int main(void) {
    u32 background, x = START_X, y, held = 0, frame, seen, back, note = 0, in_level = 0;

    /* Vertical blanks are counted from the start, so frame numbers are the machine's; the
       CD-ROM's interrupt stays masked and is polled. */
    enter_critical();
    install_interrupt_hook(on_interrupt);
    poke32(I_STAT, 0);
    poke32(I_MASK, 1);
    bios_init_pad(pad_buffers[0], sizeof pad_buffers[0], pad_buffers[1], sizeof pad_buffers[1]);
    bios_start_pad();
    cd_init();
    exit_critical();
    current_level = 0xFF;
    *SQUARE_COLOUR = WHITE;
    page_allocator();
    page_allocator();
    page_allocator();
    background = read_colour();
    tone_setup();

    gp1(0x00000000);  /* reset */
    gp1(0x08000001);  /* 320 x 240, 15-bit */
    gp0(0xE1000400);  /* drawing into the shown area allowed */
    y = START_Y;
    draw(0, background, x, y, WHITE);
    gp1(0x05000000);  /* show (0, 0) */
    gp1(0x03000000);  /* display on */
    back = SCREEN_H;
    draw(back, background, x, y, WHITE);

    seen = vblanks;
    for (;;) {
        while (vblanks == seen) {
        }
        seen = vblanks;
        gp1(0x05000000u | (back << 10)); /* flip to the frame drawn last */
        back = back ? 0 : SCREEN_H;

        frame = seen;
        if (note == 0 && frame >= NOTE_ON_FRAME) {
            tone_on();
            note = 1;
        }
        if (note == 1 && frame >= NOTE_OFF_FRAME) {
            tone_off();
            note = 2;
        }

        if (!in_level && frame >= LEVEL_FRAME) {
            current_level = 0x02;
            in_level = 1;
        }
        held = held_buttons();
        if (held & PAD_SELECT) {
            page_allocator();
            page_allocator();
        }
        y = first_level() + START_Y - 0x3C;
        if ((held & PAD_RIGHT) && x < SCREEN_W - SQUARE) ++x;
        if ((held & PAD_LEFT) && x > 0) --x;
        draw(back, background, x, y, (held & PAD_CROSS) ? RED : *SQUARE_COLOUR);
    }
    return 0;
}
