/* Sends the shared scene by DMA: the texture in block mode, the packets as a linked list. */
#include "gpu_scene.h"

static u32 texture[128];
static u32 list[256];

static void wait_dma2(void) {
    while (peek32(DMA_CHCR(2)) & 0x01000000u) {
    }
}

int main(void) {
    u32 i = 0, n, at = 0, previous = 0xFFFFFFFFu;
    scene_display_on();
    for (n = 0; n < 128; ++n) texture[n] = scene_texture_word(n);
    poke32(GP0, 0xA0000000);
    poke32(GP0, SCENE_XY(320, 0));
    poke32(GP0, SCENE_XY(16, 16));
    poke32(GP1, 0x04000002); /* DMA direction: CPU to GP0 */
    poke32(DMA_MADR(2), (u32)texture);
    poke32(DMA_BCR(2), (8u << 16) | 16u); /* 8 blocks of 16 words */
    poke32(DMA_CHCR(2), 0x01000201);
    wait_dma2();

    /* One node per packet, linked in order; the last one ends the list. */
    while (gpu_scene[i] != 0) {
        const u32 count = gpu_scene[i];
        if (previous != 0xFFFFFFFFu) list[previous] = (list[previous] & 0xFF000000u) | ((u32)&list[at] & 0xFFFFFFu);
        list[at] = (count << 24) | 0xFFFFFFu;
        for (n = 1; n <= count; ++n) list[at + n] = gpu_scene[i + n];
        previous = at;
        at += count + 1;
        i += count + 1;
    }
    poke32(DMA_MADR(2), (u32)list);
    poke32(DMA_BCR(2), 0);
    poke32(DMA_CHCR(2), 0x01000401);
    wait_dma2();
    printf("dma done\n");
    return 0;
}
