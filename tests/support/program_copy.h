// The game program copied as a player would have it: "bin/Zorbo2" with the test game's
// American folder "bin/data", and an empty "cwd" to start it from.
#pragma once
#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"

namespace testsupport {

inline void copyProgramWithGame(const TempFolder& folder) {
    namespace fs = std::filesystem;
    fs::create_directories(folder.path("bin"));
    fs::create_directories(folder.path("cwd"));
    fs::copy_file(std::string(ZT_BUILD_DIR) + "/Zorbo2", folder.path("bin/Zorbo2"));
    fs::copy(std::string(ZT_BUILD_DIR) + "/test-game/data", folder.path("bin/data"), fs::copy_options::recursive);
}

}  // namespace testsupport
