// Writes the props test game's level file: the crate model "Bp10.V" as a cube 200 units a side,
// x and z -100..100, y 0..200, every face textured yellow from one 15-bit page.
//   make_props_level OUT.KPX
#include <cstdio>
#include <fstream>

#include "tests/support/model_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_props_level OUT.KPX\n");
        return 2;
    }
    using namespace testsupport;
    const std::uint32_t model = nameId("Bp10.M");
    CubeTexture texture;
    texture.pageId = 0x00120021;
    const Bytes file = levelFile({filledTexturePage(texture.pageId, 0x03FF),
                                  entryPage({cubeAnimation(model, {200, 200, 200}, {-100, 0, -100}),
                                             cubeModel(outwardCube(), model, &texture)})});
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return out ? 0 : 1;
}
