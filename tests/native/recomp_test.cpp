// The translator as a program: bad input and deterministic output.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::runProgram;
using testsupport::slurp;

// Every test runs the built translator as a child process through runProgram, so a stale binary
// under ZT_BUILD_DIR is what gets tested.
const std::string kRecomp = std::string(ZT_BUILD_DIR) + "/recomp";

// Writes the bytes unchanged in binary mode and does not check whether the open or write
// succeeded.
void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Builds a fileSize-byte zero-filled image with the "PS-X EXE" marker and three 32-bit header
// words: pc at 0x10, load address at 0x18 and text size at 0x1C, all in host byte order.
std::vector<unsigned char> exeWith(unsigned pc, unsigned address, unsigned size, size_t fileSize) {
    std::vector<unsigned char> file(fileSize, 0);
    if (fileSize >= 8) std::memcpy(file.data(), "PS-X EXE", 8);
    // Any word that would run past the end is skipped, so a file under 8 bytes has no marker and
    // one under 0x20 bytes lacks the size word.
    auto put = [&](size_t at, unsigned v) {
        if (at + 4 <= file.size()) std::memcpy(file.data() + at, &v, 4);
    };
    put(0x10, pc);
    put(0x18, address);
    put(0x1C, size);
    return file;
}

// Each malformed header must make recomp exit with code 2, print a message containing "recomp: "
// and leave no output file behind.
TEST(Recomp, HostileHeadersGiveAMessageAndExitTwo) {
    testsupport::TempFolder folder("recomp");
    struct Case {
        const char* what;
        std::vector<unsigned char> file;
    };
    // "huge size" makes address plus size exceed 32 bits (0x80010000 + 0xFFFFFFFC), and "size past
    // the end" asks for 0x1000 bytes when only 16 follow the 2048-byte header.
    const Case cases[] = {
        {"empty file", {}},
        {"short header", exeWith(0x80010000, 0x80010000, 4, 100)},
        {"size past the end", exeWith(0x80010000, 0x80010000, 0x1000, 2048 + 16)},
        {"huge size", exeWith(0x80010000, 0x80010000, 0xFFFFFFFC, 2048 + 16)},
        {"unaligned text", exeWith(0x80010002, 0x80010002, 4, 2048 + 16)},
        {"entry outside", exeWith(0x80020000, 0x80010000, 16, 2048 + 16)},
        {"outside RAM", exeWith(0x9F000000, 0x9F000000, 16, 2048 + 16)},
        {"zero size", exeWith(0x80010000, 0x80010000, 0, 2048)},
    };
    for (const Case& c : cases) {
        // The same two paths serve every case and out.cpp is never deleted, so one case that
        // wrongly writes output also fails every case after it.
        const std::string in = folder.str("in.exe"), out = folder.str("out.cpp");
        writeFile(in, c.file);
        const auto r = runProgram(kRecomp + " " + in + " -o " + out, folder.str("run"));
        EXPECT_EQ(r.exitCode, 2) << c.what;
        EXPECT_NE(r.err.find("recomp: "), std::string::npos) << c.what;
        // An ifstream that cannot open the path is not good(), which here means recomp created no
        // output.
        EXPECT_FALSE(std::ifstream(out).good()) << c.what;
    }
    // Command-line errors share exit code 2: a missing input, an unknown option, a range whose
    // start exceeds its end and a --name that begins with a digit.
    EXPECT_EQ(runProgram(kRecomp + " " + folder.str("missing.exe") + " -o " + folder.str("o.cpp"), folder.str("r")).exitCode, 2);
    EXPECT_EQ(runProgram(kRecomp + " --bogus", folder.str("r")).exitCode, 2);
    EXPECT_EQ(runProgram(kRecomp + " x.exe -o o.cpp --range 9-1", folder.str("r")).exitCode, 2);
    EXPECT_EQ(runProgram(kRecomp + " x.exe -o o.cpp --name 1bad", folder.str("r")).exitCode, 2);
}

// Two runs over the same guest, written to different files, must give byte-identical code and
// identical standard output. The summary must report routine and left-out counts, and --name t
// must become the namespace.
TEST(Recomp, OutputIsTheSameOnEveryRunAndSummarised) {
    testsupport::TempFolder folder("recomp");
    const std::string exe = std::string(ZT_GUEST_DIR) + "/native_cases.exe";
    const auto a = runProgram(kRecomp + " " + exe + " -o " + folder.str("a.cpp") + " --name t", folder.str("ra"));
    const auto b = runProgram(kRecomp + " " + exe + " -o " + folder.str("b.cpp") + " --name t", folder.str("rb"));
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(slurp(folder.str("a.cpp")), slurp(folder.str("b.cpp")));
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out.find(" routines, "), std::string::npos) << a.out;
    EXPECT_NE(a.out.find(" functions left out"), std::string::npos);
    const std::string text = slurp(folder.str("a.cpp"));
    EXPECT_NE(text.find("namespace t {"), std::string::npos);
    EXPECT_NE(text.find("{0, nullptr},"), std::string::npos);
}

TEST(Recomp, CodeItCannotCarryStaysInterpreted) {
    // cpu_groups reads a loaded register at once (load delay): that function is left out.
    testsupport::TempFolder folder("recomp");
    const std::string exe = std::string(ZT_GUEST_DIR) + "/cpu_groups.exe";
    // Exit code 0 is required even though one function cannot be translated, and the summary must
    // count exactly one left out.
    const auto r = runProgram(kRecomp + " " + exe + " -o " + folder.str("a.cpp"), folder.str("r"));
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find(", 1 functions left out"), std::string::npos) << r.out;
}

}  // namespace
