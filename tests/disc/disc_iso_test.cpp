// The disc as an outside ISO 9660 reader sees it: psxrun mounts a game folder with mods,
// writes the image, and isoinfo (genisoimage) lists and extracts every file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "tests/disc/disc_test_support.h"

namespace {

using disctest::patterned;
using disctest::TempFolder;
using disctest::writeFile;

// ZT_BUILD_DIR and ZT_GUEST_DIR come from the build; every test runs the built psxrun on the guest
// program hello.exe.
const std::string kPsxrun = std::string(ZT_BUILD_DIR) + "/psxrun";
const std::string kProgram = std::string(ZT_GUEST_DIR) + "/hello.exe";

// Reads the whole file as raw bytes held in a string.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outcome {
    // Stays -1 until the status file has been read.
    int status = -1;
    std::string out, err;
};

// Runs a shell command and collects its exit status, standard output and standard error.
Outcome run(const TempFolder& tmp, const std::string& command) {
    const std::string out = tmp.str("command.out");
    const std::string err = tmp.str("command.err");
    const std::string status = tmp.str("command.status");
    // echo $? writes the command's own exit code, so the status is that plain code and not the
    // wait status std::system returns. Each path is wrapped in single quotes for the shell.
    std::system((command + " >'" + out + "' 2>'" + err + "'; echo $? >'" + status + "'").c_str());
    // All three files are read only after the shell has finished.
    return {std::atoi(slurp(status).c_str()), slurp(out), slurp(err)};
}

// Files of `isoinfo -l`, as "/DIR/NAME;1".
std::set<std::string> listedFiles(const std::string& listing) {
    std::set<std::string> files;
    std::istringstream lines(listing);
    std::string directory;
    for (std::string line; std::getline(lines, line);) {
        const std::string heading = "Directory listing of ";
        if (line.rfind(heading, 0) == 0) {
            directory = line.substr(heading.size());
            continue;
        }
        const size_t bracket = line.find("]  ");
        if (line.empty() || line[0] != '-' || bracket == std::string::npos) continue;
        std::string name = line.substr(bracket + 3);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        files.insert(directory + name);
    }
    return files;
}

// Game files sit at sector edges (0, 1, 2048, 2049, 65536 and 65537 bytes), at the deepest kept
// depth and one level deeper, and in folders that fill one directory sector or spill into a
// second. An empty image path marks a host file that must not reach the image with its own bytes.
TEST(DiscIso, IsoinfoListsAndExtractsEveryFileOfTheWrittenImage) {
    TempFolder tmp;
    std::map<std::string, std::vector<u8>> expected;  // image path -> contents
    u32 seed = 1;
    // Each call takes the next seed, so no two files share their bytes.
    auto put = [&](const std::string& host, const std::string& image, size_t size) {
        const std::vector<u8> bytes = patterned(seed++, size);
        writeFile(tmp.path(host), bytes);
        if (!image.empty()) expected[image + ";1"] = bytes;
    };
    put("game/SYSTEM.CNF", "/SYSTEM.CNF", 70);
    put("game/empty.dat", "/EMPTY.DAT", 0);
    // Replaced by mod2's 131077-byte file, since the later mod wins.
    put("game/S1/S000001E.KPX", "", 200000);
    // mod2's lower-case s000002e.kpx replaces it under the upper-case name.
    put("game/S1/S000002E.KPX", "", 65536);
    put("game/S1/S000003E.KPX", "/S1/S000003E.KPX", 65537);
    put("game/S1/ONE.BIN", "/S1/ONE.BIN", 1);
    put("game/S1/SECTOR.BIN", "/S1/SECTOR.BIN", 2048);
    put("game/S1/SECTOR1.BIN", "/S1/SECTOR1.BIN", 2049);
    put("game/D1/D2/D3/D4/D5/D6/D7/DEEP.BIN", "/D1/D2/D3/D4/D5/D6/D7/DEEP.BIN", 5000);
    // Eight folders deep, so it is left off the disc.
    put("game/D1/D2/D3/D4/D5/D6/D7/D8/TOO.BIN", "", 10);
    for (int i = 0; i < 45; ++i) {
        const std::string name = disctest::numbered("F", i, 4, ".BIN");
        put("game/FULL/" + name, "/FULL/" + name, 3 * i);
        if (i < 44) put("game/OVER/" + name, "/OVER/" + name, 2 * i + 1);
    }
    put("game/OVER/G00000.BIN", "/OVER/G00000.BIN", 4097);
    // Also loses to mod2's file with the same key.
    put("mod1/s1/s000001e.kpx", "", 90000);
    put("mod1/MOD1.BIN", "/MOD1.BIN", 300);
    put("mod2/S1/S000001E.KPX", "/S1/S000001E.KPX", 131072 + 5);
    put("mod2/s1/s000002e.kpx", "/S1/S000002E.KPX", 10);

    const std::string iso = tmp.str("out.iso");
    const Outcome written = run(tmp, kPsxrun + " --disc '" + tmp.str("game") + "' --mod '" + tmp.str("mod1") +
                                         "' --mod '" + tmp.str("mod2") + "' --write-iso '" + iso + "' '" + kProgram + "'");
    ASSERT_EQ(written.status, 0) << written.err;
    // psxrun still runs the guest after it writes the image.
    EXPECT_NE(written.out.find("hello from the guest"), std::string::npos);
    // The image is written through a ".part" file, which must be gone after a success.
    EXPECT_FALSE(std::filesystem::exists(iso + ".part"));

    const Outcome listing = run(tmp, "isoinfo -l -i '" + iso + "'");
    ASSERT_EQ(listing.status, 0) << listing.err;
    std::set<std::string> wanted;
    for (const auto& [path, bytes] : expected) wanted.insert(path);
    // Comparing the sets checks both ways: every expected file is listed and nothing else is.
    EXPECT_EQ(listedFiles(listing.out), wanted) << listing.out;

    for (const auto& [path, bytes] : expected) {
        // -x writes the file's bytes to standard output, which run collects.
        const Outcome extracted = run(tmp, "isoinfo -i '" + iso + "' -x '" + path + "'");
        ASSERT_EQ(extracted.status, 0) << path << extracted.err;
        EXPECT_EQ(std::vector<u8>(extracted.out.begin(), extracted.out.end()), bytes) << path;
    }

    const Outcome volume = run(tmp, "isoinfo -d -i '" + iso + "'");
    ASSERT_EQ(volume.status, 0) << volume.err;
    EXPECT_NE(volume.out.find("Volume id: ZORBO2"), std::string::npos) << volume.out;
    EXPECT_NE(volume.out.find("System id: PLAYSTATION"), std::string::npos) << volume.out;
    const size_t at = volume.out.find("Volume size is: ");
    ASSERT_NE(at, std::string::npos);
    // "Volume size is: " is 16 characters long; the number after it counts 2048-byte sectors and
    // must cover the whole file.
    EXPECT_EQ(std::filesystem::file_size(iso), std::stoull(volume.out.substr(at + 16)) * 2048);
}

// Each case must print its message, return its exit code, write nothing to standard output and
// leave no ".part" file. HUGE.BIN has 4294967297 bytes, one more than a 32-bit length holds.
TEST(DiscIso, PsxrunRefusesWhatItCannotMountOrWrite) {
    TempFolder tmp;
    writeFile(tmp.path("game/A.BIN"), patterned(1, 10));
    disctest::sparseFile(tmp.path("big/HUGE.BIN"), 0x100000001ull);  // no disk space used
    // 2: the disc cannot be mounted or the command line is wrong; 1: the image cannot be written.
    struct Case {
        std::string arguments, message;
        int status;
    } cases[] = {
        {"--disc '" + tmp.str("missing") + "'", "cannot mount", 2},
        {"--disc '" + tmp.str("game/A.BIN") + "'", "cannot mount", 2},
        {"--disc '" + tmp.str("game") + "' --write-iso '" + tmp.str("no/such/folder/out.iso") + "'", "cannot write",
         1},
        {"--disc '" + tmp.str("game") + "' --write-iso '" + tmp.str("game") + "'", "cannot replace", 1},
        {"--mod '" + tmp.str("game") + "'", "need --disc", 2},
        {"--disc '" + tmp.str("big") + "' --write-iso '" + tmp.str("big.iso") + "'",
         "cannot mount " + tmp.str("big") + ": " + tmp.str("big/HUGE.BIN") +
             " is 4294967297 bytes; a file on the disc holds at most 4294967295\n",
         2},
    };
    for (const Case& c : cases) {
        // The guest program is passed in every case, so an empty standard output shows it never
        // ran.
        const Outcome outcome = run(tmp, kPsxrun + " " + c.arguments + " '" + kProgram + "'");
        EXPECT_EQ(outcome.status, c.status) << c.arguments;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "") << c.arguments;
    }
    // The oversized folder is refused before any image is started.
    EXPECT_FALSE(std::filesystem::exists(tmp.path("big.iso")));
    // No case may leave a ".part" file anywhere under the temporary folder.
    for (const auto& item : std::filesystem::recursive_directory_iterator(tmp.path())) {
        EXPECT_NE(item.path().extension(), ".part") << item.path();
    }
}

// Only a missing path or a regular file is written: a FIFO, a symbolic link or a folder at the
// path (or at its ".part") is refused with its reason, and stays as it was.
TEST(DiscIso, PsxrunReplacesNothingButARegularFile) {
    TempFolder tmp;
    writeFile(tmp.path("game/A.BIN"), patterned(1, 10));
    // kept.iso is a 100-byte regular file, and link.iso points to it.
    writeFile(tmp.path("kept.iso"), patterned(2, 100));
    writeFile(tmp.path("folder/inside.txt"), patterned(3, 5));
    ASSERT_EQ(::mkfifo(tmp.str("fifo.iso").c_str(), 0600), 0);
    // Only the ".part" path of busy.iso is in the way; busy.iso itself does not exist.
    ASSERT_EQ(::mkfifo(tmp.str("busy.iso.part").c_str(), 0600), 0);
    std::filesystem::create_symlink(tmp.path("kept.iso"), tmp.path("link.iso"));
    struct Case {
        std::string target, message;
    } cases[] = {
        {tmp.str("fifo.iso"), "cannot replace " + tmp.str("fifo.iso") + ": it is a FIFO\n"},
        {tmp.str("link.iso"), "cannot replace " + tmp.str("link.iso") + ": it is a symbolic link\n"},
        {tmp.str("folder"), "cannot replace " + tmp.str("folder") + ": it is a folder\n"},
        {tmp.str("busy.iso"), "cannot write " + tmp.str("busy.iso.part") + ": it is a FIFO\n"},
    };
    for (const Case& c : cases) {
        // timeout ends a run that blocks, as opening a FIFO for writing does until a reader
        // appears; a timed-out run exits with a code other than 1, so the case fails.
        const Outcome outcome = run(tmp, "timeout 60 " + kPsxrun + " --disc '" + tmp.str("game") + "' --write-iso '" +
                                             c.target + "' '" + kProgram + "'");
        EXPECT_EQ(outcome.status, 1) << c.target;
        EXPECT_EQ(outcome.err, "psxrun: " + c.message);
        EXPECT_EQ(outcome.out, "") << c.target;
    }
    namespace fs = std::filesystem;
    // symlink_status checks the path itself, so a link is seen as a link and not as the file it
    // points to.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(tmp.path("fifo.iso"))));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(tmp.path("busy.iso.part"))));
    // Being refused for busy.iso must not create busy.iso either.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp.path("busy.iso"))));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(tmp.path("link.iso"))));
    // The file behind the link keeps its 100 bytes.
    EXPECT_EQ(slurp(tmp.path("kept.iso")), std::string(reinterpret_cast<const char*>(patterned(2, 100).data()), 100));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(tmp.path("folder"))));
    EXPECT_EQ(slurp(tmp.path("folder/inside.txt")).size(), 5u);
    // Targets refused for themselves never got a ".part" file.
    for (const char* name : {"fifo.iso.part", "link.iso.part", "folder.part"}) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(tmp.path(name)))) << name;
    }

    // A regular file is replaced as before.
    const Outcome replaced = run(tmp, kPsxrun + " --disc '" + tmp.str("game") + "' --write-iso '" +
                                          tmp.str("kept.iso") + "' '" + kProgram + "'");
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    // A regular file is replaced by a whole number of 2048-byte sectors.
    EXPECT_EQ(fs::file_size(tmp.path("kept.iso")) % 2048, 0u);
}

}  // namespace
