/* Sends the shared scene through the GP0 port, the texture as a CPU-to-VRAM transfer. */
#include "gpu_scene.h"

int main(void) {
    u32 i = 0, n;
    scene_display_on();
    poke32(GP0, 0xA0000000);
    poke32(GP0, SCENE_XY(320, 0));
    poke32(GP0, SCENE_XY(16, 16));
    for (n = 0; n < 128; ++n) poke32(GP0, scene_texture_word(n));
    while (gpu_scene[i] != 0) {
        for (n = 1; n <= gpu_scene[i]; ++n) poke32(GP0, gpu_scene[i + n]);
        i += gpu_scene[i] + 1;
    }
    printf("ports done\n");
    return 0;
}
