// The five player colours.
#include "online/player_colour.h"

u32 playerColour(i32 slot) {
    static constexpr u32 kColours[5] = {0x60C0FF, 0x60E060, 0xF070E0, 0xF0E850, 0xF0F0F0};
    // Negative slots wrap too: -1 % 5 is -1, plus 5 gives index 4.
    return kColours[((slot % 5) + 5) % 5];
}
