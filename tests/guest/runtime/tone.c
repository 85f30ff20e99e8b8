/* The note of the guest programs: sound RAM upload by DMA and voice 0 set-up. */
#include "tone.h"

#define SPU_MAIN_VOL_L 0x1F801D80u
#define SPU_MAIN_VOL_R 0x1F801D82u
#define SPU_REVERB_VOL_L 0x1F801D84u
#define SPU_REVERB_VOL_R 0x1F801D86u
#define SPU_EON 0x1F801D98u
#define SPU_TRANSFER_ADDR 0x1F801DA6u
#define SPU_CNT 0x1F801DAAu
#define SPU_TRANSFER_CTRL 0x1F801DACu
#define SPU_STAT 0x1F801DAEu

#define TONE_ADDRESS 0x1000u /* bytes in sound RAM, past the capture buffers */

static u32 tone[8];      /* two 16-byte ADPCM blocks */
static u32 readback[8];

/* Sets the transfer mode in SPUCNT bits 4-5 and waits for SPUSTAT to show it. */
static void set_transfer_mode(u16 mode) {
    u32 tries;
    poke16(SPU_CNT, (u16)((peek16(SPU_CNT) & ~0x30u) | (mode << 4)));
    for (tries = 0; tries < 10000 && (peek16(SPU_STAT) & 0x30u) != (u32)(mode << 4); ++tries) {
    }
}

static void dma_sound_ram(u32* buffer, u32 words, int to_sound_ram) {
    set_transfer_mode(0);
    poke16(SPU_TRANSFER_ADDR, TONE_ADDRESS >> 3);
    set_transfer_mode(to_sound_ram ? 2 : 3);
    poke32(DMA_MADR(4), (u32)buffer);
    poke32(DMA_BCR(4), (1u << 16) | words); /* one block of `words` words */
    poke32(DMA_CHCR(4), 0x01000200u | (to_sound_ram ? 1u : 0u));
    while (peek32(DMA_CHCR(4)) & 0x01000000u) {
    }
    set_transfer_mode(0);
}

static void build_tone(void) {
    u8* bytes = (u8*)tone;
    u32 i;
    /* Shift 0, filter 0: nibble 4 decodes to 0x4000 and nibble 0xC to -0x4000. */
    bytes[0] = 0x00;
    bytes[1] = 0x04; /* loop start */
    for (i = 2; i < 16; ++i) bytes[i] = 0x44;
    bytes[16] = 0x00;
    bytes[17] = 0x03; /* end + repeat: back to the loop start */
    for (i = 18; i < 32; ++i) bytes[i] = 0xCC;
}

int tone_setup(void) {
    u32 i, ok = 1;
    poke16(SPU_CNT, 0xC000); /* on, unmuted, no reverb, no IRQ */
    poke16(SPU_TRANSFER_CTRL, 0x0004);
    poke16(SPU_MAIN_VOL_L, 0x3FFF);
    poke16(SPU_MAIN_VOL_R, 0x3FFF);
    poke16(SPU_REVERB_VOL_L, 0);
    poke16(SPU_REVERB_VOL_R, 0);
    poke32(SPU_KOFF, 0x00FFFFFF);
    poke32(SPU_EON, 0);

    build_tone();
    poke32(DMA_DPCR, peek32(DMA_DPCR) | 0x00080000u); /* channel 4 on */
    dma_sound_ram(tone, 8, 1);
    dma_sound_ram(readback, 8, 0);
    for (i = 0; i < 8; ++i) {
        if (readback[i] != tone[i]) ok = 0;
    }

    poke16(SPU_VOICE(0, 0x0), 0x3FFF); /* left: full */
    poke16(SPU_VOICE(0, 0x2), 0x2000); /* right: half */
    poke16(SPU_VOICE(0, 0x4), 0x0E00);
    poke16(SPU_VOICE(0, 0x6), TONE_ADDRESS >> 3);
    /* Attack linear at rate 0 (step 0x3800 a sample); decay rate 15 to sustain level 15;
       sustain rising at rate 0 (held at the top); release linear at rate 8 (0x40 a sample). */
    poke16(SPU_VOICE(0, 0x8), 0x00FF);
    poke16(SPU_VOICE(0, 0xA), 0x0008);
    return ok;
}
