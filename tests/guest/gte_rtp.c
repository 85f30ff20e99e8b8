/* Projects a few scenes through COP2 instructions (RTPS, RTPT, AVSZ3, NCLIP) and
 * prints each scene's inputs and the registers read back, one line per step. */
#include "guest.h"

typedef short i16;

#define CTC2(reg, value) __asm__ volatile("ctc2 %0, $" #reg : : "r"(value))
#define MFC2(reg) ({ u32 v_; __asm__ volatile("mfc2 %0, $" #reg "\n\tnop" : "=r"(v_)); v_; })
#define CFC2(reg) ({ u32 v_; __asm__ volatile("cfc2 %0, $" #reg "\n\tnop" : "=r"(v_)); v_; })
#define COP2(command) __asm__ volatile("nop\n\tnop\n\tc2 " #command : : : "memory")

struct Scene {
    u32 rt[5];   /* packed rotation matrix */
    i32 tr[3];
    i32 ofx, ofy;
    u32 h;
    i32 dqa, dqb, zsf3;
    u32 vertex[6]; /* VXY0, VZ0, VXY1, VZ1, VXY2, VZ2 */
};

#define XY(x, y) (((u32)(u16)(y) << 16) | (u16)(x))
#define PAIR(a, b) XY(a, b)

static const struct Scene kScenes[] = {
    /* identity, a triangle in front of the camera */
    {{PAIR(0x1000, 0), PAIR(0, 0), PAIR(0x1000, 0), PAIR(0, 0), 0x1000},
     {0, 0, 1000}, 160 << 16, 120 << 16, 300, -0x1E6, 0x1400000, 0x155,
     {XY(-100, -50), 0, XY(100, -50), 200, XY(0, 80), (u32)(u16)-200}},
    /* rotated by 30 degrees about Y, pushed away, odd offsets */
    {{PAIR(0xDDB, 0), PAIR(0x800, 0), PAIR(0x1000, 0), PAIR(-0x800, 0), 0xDDB},
     {-300, 50, 4000}, (160 << 16) + 0x8000, (112 << 16) + 0x1234, 512, -0x2000, 0x2000000, 0x200,
     {XY(500, 250), 300, XY(-700, 123), -450, XY(31, -999), 1000}},
    /* vertices behind and near the eye plane: divide overflow and screen saturation */
    {{PAIR(0x1000, 0), PAIR(0, 0), PAIR(0x1000, 0), PAIR(0, 0), 0x1000},
     {0, 0, 10}, 160 << 16, 120 << 16, 0x8000, 0x7FFF, 0, 0x7FFF,
     {XY(30000, -30000), -20, XY(-5, 7), 3, XY(1, 1), 1}},
};

static u32 gVertices[6];
static u32 gScreen[3];

static void word(u32 v) { printf(" %08x", v); }

static void load(const struct Scene* s) {
    CTC2(0, s->rt[0]); CTC2(1, s->rt[1]); CTC2(2, s->rt[2]); CTC2(3, s->rt[3]); CTC2(4, s->rt[4]);
    CTC2(5, s->tr[0]); CTC2(6, s->tr[1]); CTC2(7, s->tr[2]);
    CTC2(24, s->ofx); CTC2(25, s->ofy); CTC2(26, s->h);
    CTC2(27, s->dqa); CTC2(28, s->dqb); CTC2(29, s->zsf3);
    for (int i = 0; i < 6; ++i) gVertices[i] = s->vertex[i];
    const u32* v = gVertices;
    __asm__ volatile("lwc2 $0, 0(%0)\n\tlwc2 $1, 4(%0)\n\tlwc2 $2, 8(%0)\n\t"
                     "lwc2 $3, 12(%0)\n\tlwc2 $4, 16(%0)\n\tlwc2 $5, 20(%0)"
                     : : "r"(v) : "memory");
}

static void storeScreen(void) {
    u32* p = gScreen;
    __asm__ volatile("swc2 $12, 0(%0)\n\tswc2 $13, 4(%0)\n\tswc2 $14, 8(%0)" : : "r"(p) : "memory");
}

int main(void) {
    for (unsigned n = 0; n < sizeof kScenes / sizeof kScenes[0]; ++n) {
        const struct Scene* s = &kScenes[n];
        const u32* raw = (const u32*)s;
        printf("in");
        for (unsigned i = 0; i < sizeof *s / 4; ++i) word(raw[i]);
        printf("\n");
        load(s);

        COP2(0x0180001); /* RTPS, sf=1 */
        storeScreen();
        printf("rtps");
        word(gScreen[2]); word(MFC2(19)); word(MFC2(24)); word(MFC2(8));
        word(MFC2(9)); word(MFC2(10)); word(MFC2(11));
        word(MFC2(25)); word(MFC2(26)); word(MFC2(27)); word(CFC2(31));
        printf("\n");

        COP2(0x0280030); /* RTPT, sf=1 */
        storeScreen();
        printf("rtpt");
        word(gScreen[0]); word(gScreen[1]); word(gScreen[2]); word(MFC2(15));
        word(MFC2(16)); word(MFC2(17)); word(MFC2(18)); word(MFC2(19));
        word(MFC2(8)); word(MFC2(24)); word(CFC2(31));
        printf("\n");

        COP2(0x158002D); /* AVSZ3 */
        printf("avsz3");
        word(MFC2(7)); word(MFC2(24)); word(CFC2(31));
        printf("\n");

        COP2(0x1400006); /* NCLIP */
        printf("nclip");
        word(MFC2(24)); word(CFC2(31));
        printf("\n");
    }
    printf("done\n");
    return 0;
}
