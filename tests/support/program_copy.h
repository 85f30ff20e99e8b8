// The game program copied as a player would have it: "bin/Zorbo2" with the test game's
// American folder "bin/data", and an empty "cwd" to start it from.
#pragma once
#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"

namespace testsupport {

// "bin/Zorbo2" with the build's game folder `gameFolder` (relative to the build folder) as
// "bin/<name>", and an empty "cwd".
inline void copyProgramWithFolder(const TempFolder& folder, const std::string& gameFolder, const std::string& name) {
    namespace fs = std::filesystem;
    fs::create_directories(folder.path("bin"));
    fs::create_directories(folder.path("cwd"));
    fs::copy_file(std::string(ZT_BUILD_DIR) + "/Zorbo2", folder.path("bin/Zorbo2"));
    fs::copy(std::string(ZT_BUILD_DIR) + "/" + gameFolder, folder.path("bin/" + name), fs::copy_options::recursive);
}

inline void copyProgramWithGame(const TempFolder& folder) { copyProgramWithFolder(folder, "test-game/data", "data"); }

}  // namespace testsupport
