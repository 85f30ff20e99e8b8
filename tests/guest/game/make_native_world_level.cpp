// Writes the native-world test game's level file: the plane of triangles that the game
// projects, in level units, coloured (0, 128, 0).
//   make_native_world_level OUT.KPX
#include <cstdio>
#include <fstream>

#include "tests/support/level_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_native_world_level OUT.KPX\n");
        return 2;
    }
    using namespace testsupport;
    const int xs[5] = {-768, -256, 192, 576, 832};
    const int ys[3] = {-576, -64, 512};
    // This is the native-world game's camera, and each vertex is the camera plus its offset,
    // divided by 16 into level units. For example, the first vertex is ((1024-768)/16,
    // (-512-576)/16, (2048+1024)/16) = (16, -68, 192).
    const int camera[3] = {1024, -512, 2048};
    const int depth = 1024;
    SectionSpec s;
    s.id = 0x3E;
    s.colours = {0x008000};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            s.vertices.push_back({(camera[0] + xs[c]) / 16, (camera[1] + ys[r]) / 16, (camera[2] + depth) / 16, 0});
    // Nodes are numbered row by row, five to a row, so node(4, 2) is 14, the last of the 15
    // vertices.
    const auto node = [](int c, int r) { return static_cast<std::uint32_t>(r * 5 + c); };
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) {
            // Each of the 2 x 4 cells splits along its diagonal from (c, r) to (c + 1, r + 1),
            // which gives 16 triangles.
            s.triangles.push_back({{node(c, r), node(c + 1, r), node(c + 1, r + 1), 0}, 0, false});
            s.triangles.push_back({{node(c, r), node(c + 1, r + 1), node(c, r + 1), 0}, 0, false});
        }
    const Bytes file = levelFile({entryPage({worldSection(s)})});
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return out ? 0 : 1;
}
