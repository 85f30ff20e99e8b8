// RuntimeOptions built from Config, the command line and the switches; saveSettings writes
// every setting back into the file that was read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/runtime_options.h"
#include "tests/support/temp_folder.h"

namespace {

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    // Reads the whole file into one string.
    s << in.rdbuf();
    return s.str();
}

TEST(RuntimeOptions, ConfigurationSwitchesAndBindings) {
    Config config;
    config.volume = 40;
    config.filter = 1;
    config.smooth = false;
    config.skipIntro = true;
    config.keyBindingTexts["cross"] = "space";
    config.padBindingTexts["start"] = "none";
    LaunchOptions launch;
    EnvironmentSwitches switches;
    // Config values pass through, and binding texts are parsed: cross on "space" gives key code
    // 32, and "none" unbinds start from the pad as -1.
    RuntimeOptions options = makeRuntimeOptions(config, launch, switches);
    EXPECT_EQ(options.volume, 40);
    EXPECT_EQ(options.filter, 1);
    EXPECT_FALSE(options.smooth);
    EXPECT_TRUE(options.skipIntro);
    EXPECT_FALSE(options.widescreen);
    EXPECT_EQ(options.bindings.key[4], 32);             // cross on Space
    EXPECT_EQ(options.bindings.gamepadButton[12], -1);  // start unbound from the pad

    // Forced smoothing beats the config's smooth = false, noSkip beats skipIntro = true, and the
    // four switches turn their view settings on.
    launch.smoothForced = true;  // "--smooth" or "--capture-mid"
    switches.noSkip = true;
    switches.widescreen = switches.perspective = switches.nativeWorld = switches.props = true;
    options = makeRuntimeOptions(config, launch, switches);
    EXPECT_TRUE(options.smooth);
    EXPECT_FALSE(options.skipIntro);
    EXPECT_TRUE(options.widescreen && options.perspective && options.nativeWorld && options.props);
}

TEST(RuntimeOptions, SaveSettingsWritesEveryKeyIntoTheFileThatWasRead) {
    testsupport::TempFolder folder("zt-options");
    const auto file = folder.path("zt2.cfg");
    std::ofstream(file) << "# my settings\nfilter = 2\nname = Bob\n";
    Config config;
    // The working directory is set to the folder around each load and reset to / afterwards.
    std::filesystem::current_path(folder.path());
    ASSERT_TRUE(config.load(folder.str()));
    RuntimeOptions options = makeRuntimeOptions(config, {}, {});
    options.filter = 0;  // what F1 does
    options.textures = 1;
    saveSettings(config, folder.str(), options);
    std::filesystem::current_path("/");
    const std::string text = readText(file);
    // The file keeps its comment, its order and the unknown name line, and filter is rewritten in
    // place. Every other setting is appended with its value, so textures 1 is written as smooth.
    EXPECT_EQ(text.rfind("# my settings\nfilter = 0\nname = Bob\n", 0), 0u) << text;
    for (const char* line : {"volume = 100\n", "nametags = on\n", "opacity = 100\n", "roster = on\n", "timer = on\n",
                             "widescreen = off\n", "perspective = off\n", "native_world = off\n", "props = off\n",
                             "skip_intro = on\n", "textures = smooth\n", "smooth = off\n", "vsync = on\n",
                             "key_cross = Z\n", "pad_cross = A\n", "key_start = ENTER\n", "key_select = RIGHT SHIFT\n",
                             "pad_l2 = LT\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    // Read back, the same options come out.
    Config again;
    std::filesystem::current_path(folder.path());
    ASSERT_TRUE(again.load(folder.str()));
    std::filesystem::current_path("/");
    // Loading the written file again gives the same filter, textures and bindings.
    const RuntimeOptions back = makeRuntimeOptions(again, {}, {});
    EXPECT_EQ(back.filter, 0);
    EXPECT_EQ(back.textures, 1);
    EXPECT_EQ(back.bindings.key, options.bindings.key);
    EXPECT_EQ(back.bindings.gamepadButton, options.bindings.gamepadButton);
}

}  // namespace
