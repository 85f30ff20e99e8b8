// In-between pictures through the game program: the moving-quad game captured between two
// of its pictures.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/gpu/gpu_png.h"
#include "tests/support/program_copy.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class InBetweenProgram : public ::testing::Test {
protected:
    // Each test copies the program together with the moving-quad game as "mq". Every run passes
    // ../bin/mq as its first argument, so runs started in "cwd" find the game there.
    void SetUp() override { testsupport::copyProgramWithFolder(folder, "test-game/moving-quad", "mq"); }
    testsupport::ProgramResult run(const std::string& arguments) {
        return testsupport::runProgram("cd " + folder.str("cwd") + " && " + folder.str("bin/Zorbo2") + " ../bin/mq " +
                                           arguments,
                                       folder.str("run"));
    }
    gputest::Picture picture(const std::string& name) {
        gputest::Picture p;
        EXPECT_TRUE(gputest::readPng(folder.str("cwd/" + name), p)) << name;
        return p;
    }
    testsupport::TempFolder folder{"zt-in-between"};
};

// First and last picture column of the quad on the picture row through its middle.
std::pair<int, int> quadColumns(const gputest::Picture& p) {
    // Picture row 240 is console row 120 at scale 2. The leftmost pixel of that row is taken as
    // the background. If no pixel differs from it, the result is (-1, -1).
    const int row = 120 * 2;
    const unsigned char* background = p.at(0, row);
    int first = -1, last = -1;
    for (int x = 0; x < p.width; ++x) {
        const unsigned char* c = p.at(x, row);
        if (c[0] == background[0] && c[1] == background[1] && c[2] == background[2]) continue;
        if (first < 0) first = x;
        last = x;
    }
    return {first, last};
}

TEST_F(InBetweenProgram, CaptureShowsTheQuadHalfwayBetweenTwoPictures) {
    // The real picture and the in-between picture are both captured at frame 200 and scale 2. The
    // in-between one must differ from the real one in more than 0 of the 640 * 480 = 307200
    // pixels.
    const auto real = run("--hidden --scale 2 --capture 200:real.png");
    ASSERT_EQ(real.exitCode, 0) << real.err;
    const auto mid = run("--hidden --scale 2 --capture-mid --capture 200:mid.png");
    ASSERT_EQ(mid.exitCode, 0) << mid.err;
    EXPECT_NE(mid.out.find("captured frame 200 to mid.png (640x480)\n"), std::string::npos) << mid.out;
    const std::string line = "[smooth] in-between picture differs from the real one in ";
    const std::size_t at = mid.out.find(line);
    ASSERT_NE(at, std::string::npos) << mid.out;
    EXPECT_GT(std::stoul(mid.out.substr(at + line.size())), 0u);
    EXPECT_NE(mid.out.find(" of 307200 pixels\n", at), std::string::npos);

    // The quad moves 8 console pixels a picture: halfway is 4 (8 picture columns) further left,
    // each edge pushed out by at most one column.
    const auto [realFirst, realLast] = quadColumns(picture("real.png"));
    const auto [midFirst, midLast] = quadColumns(picture("mid.png"));
    ASSERT_GT(realFirst, 8);
    // The quad is 32 picture columns wide, which is 16 console pixels at scale 2. realFirst > 8
    // keeps the quad inside the picture after it is moved 8 columns to the left.
    EXPECT_EQ(realLast - realFirst + 1, 32);
    EXPECT_NEAR(midFirst, realFirst - 8, 1);
    EXPECT_NEAR(midLast, realLast - 8, 1);
}

TEST_F(InBetweenProgram, FractionAtTheNewestPictureCapturesTheRealPicture) {
    const auto real = run("--hidden --scale 2 --capture 200:real.png");
    // With --smooth-t 0.001 the fraction sits almost at the newest picture. The in-between picture
    // must then differ in 0 pixels, and its bytes must equal the real capture.
    const auto mid = run("--hidden --scale 2 --capture-mid --smooth-t 0.001 --capture 200:mid.png");
    ASSERT_EQ(mid.exitCode, 0) << mid.err;
    EXPECT_NE(mid.out.find("[smooth] in-between picture differs from the real one in 0 of 307200 pixels\n"),
              std::string::npos)
        << mid.out;
    EXPECT_EQ(picture("mid.png").rgb, picture("real.png").rgb);
}

}  // namespace
