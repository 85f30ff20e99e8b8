/* Clears an ordering table by DMA channel 6 and prints its entries. */
#include "guest.h"

static u32 table[8];

int main(void) {
    int i;
    poke32(DMA_MADR(6), (u32)&table[7]);
    poke32(DMA_BCR(6), 8);
    poke32(DMA_CHCR(6), 0x11000002);
    printf("chcr %08x\n", peek32(DMA_CHCR(6)));
    for (i = 0; i < 8; ++i) printf("%d %06x\n", i, table[i] == 0xFFFFFF ? 0xFFFFFF : table[i] - ((u32)&table[0] & 0xFFFFFF));
    return 0;
}
