// Writes disc images of the test game that the disc-image import accepts: the American test
// game folder with level files added (FOLDER), its ISO image (NAME.iso) and the same as raw
// Mode 2 sectors with a cue sheet (NAME.bin, NAME.cue).
//   make_disc_image FOLDER NAME
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/disc_fixtures.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_disc_image FOLDER NAME\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path folder(argv[1]);
    const std::string name(argv[2]);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    testsupport::makeGameFolder(folder, "data");
    if (!testsupport::makeIso(folder, name + ".iso", false)) {
        std::fprintf(stderr, "make_disc_image: genisoimage could not write %s.iso\n", name.c_str());
        return 1;
    }
    testsupport::wrapSectors(name + ".iso", name + ".bin", testsupport::RawKind::Mode2Form1);
    testsupport::writeText(name + ".cue", "FILE \"" + fs::path(name).filename().string() +
                                              ".bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    return 0;
}
