/* The level-run test game (NTSC-U layout): the player's object is a block of words whose
   address is stored at the game's player pointer. It opens level 0x02 through the game's
   level-open routine, asks for level 0x1E and opens it at frame 20, and hands the player's
   object to the game's object-update routine every frame. The level byte follows the level
   opened. The picture is a dark blue 320x240 screen, flipped after each vertical blank. */
#include "guest.h"
#include "vblank.h"

#define SCREEN_W 320u
#define SCREEN_H 240u
#define LEVEL_BYTE 0x8005F3ECu
#define PLAYER_POINTER 0x8006CB10u
#define SECOND_LEVEL_FRAME 20u
#define BLUE 0x602010u

void open_level(u32 zero, u32 level);
void object_update(u32 object);
void ask_for_level(u32 level);

static u32 player_object[32];

static void enter_level(u32 level) {
    poke32(LEVEL_BYTE, level);
    open_level(0, level);
}

static void draw(u32 top) {
    gp0(0x02000000u | BLUE);
    gp0(top << 16);
    gp0((SCREEN_H << 16) | SCREEN_W);
}

int main(void) {
    u32 seen, back, frame = 0;
    start_vblank_count();

    poke32(PLAYER_POINTER, (u32)player_object);
    enter_level(0x02);
    start_display();
    back = SCREEN_H;
    seen = vblanks;
    for (;;) {
        if (frame == SECOND_LEVEL_FRAME) {
            ask_for_level(0x1E);
            enter_level(0x1E);
        }
        object_update((u32)player_object);
        draw(back);
        while (vblanks == seen) {
        }
        frame += vblanks - seen;
        seen = vblanks;
        gp1(0x05000000u | (back << 10));
        back = back ? 0 : SCREEN_H;
    }
    return 0;
}
