// Replays the GTE cases recorded on a real console: registers in through the COP2
// move paths, the command, every register read back and compared.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/cpu/cpu.h"

namespace {

// One recorded case: data registers sit at in/out 0-31 and control registers at 32-63.
struct GteCase {
    int number = 0;
    std::string name;         // the command's name, e.g. "RTPS"
    std::string commandText;  // as the log writes it
    u32 command = 0;
    u32 in[64] = {};
    u32 out[64] = {};
};

// Parses "sf=0, lm=1, tx=2, vx=1, mx=0" into the command word's fields.
u32 commandFields(const std::string& text) {
    // Bit positions of each named field in the command word; "key=value" items with any other key
    // are ignored.
    static const std::map<std::string, int> kShift = {{"sf", 19}, {"lm", 10}, {"tx", 13}, {"vx", 15}, {"mx", 17}};
    u32 word = 0;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        std::string key = item.substr(0, eq);
        // Every item after the first starts with a space, as in " lm=1", so leading spaces are
        // stripped before the lookup.
        key.erase(0, key.find_first_not_of(' '));
        const auto it = kShift.find(key);
        // For example, "sf=1, tx=2" gives 1<<19 | 2<<13 = 0x84000.
        if (it != kShift.end()) word |= static_cast<u32>(std::stoul(item.substr(eq + 1))) << it->second;
    }
    return word;
}

std::vector<GteCase> loadCases(const std::string& path) {
    std::vector<GteCase> cases;
    std::ifstream file(path);
    std::string line;
    u32 sectionOpcode = 0;
    std::string sectionName;
    while (std::getline(file, line)) {
        unsigned reg = 0, value = 0, opcode = 0;
        char name[32] = {};
        // A section header sets the opcode and name used by the "Test" entries that follow it.
        if (std::sscanf(line.c_str(), "-------------- GTE 0x%x %31s", &opcode, name) == 2) {
            sectionOpcode = opcode;
            sectionName = name;
        } else if (line.rfind("Test ", 0) == 0) {
            GteCase c;
            c.number = std::stoi(line.substr(5));
            c.command = sectionOpcode;
            c.name = sectionName;
            char text[64];
            std::snprintf(text, sizeof text, "GTE 0x%02x %s", sectionOpcode, sectionName.c_str());
            c.commandText = text;
            cases.push_back(c);
        } else if (cases.empty()) {
            continue;
        } else if (std::sscanf(line.c_str(), "> r[%u] = 0x%x", &reg, &value) == 2 && reg < 64) {
            cases.back().in[reg] = value;
        } else if (std::sscanf(line.c_str(), "< r[%u] = 0x%x", &reg, &value) == 2 && reg < 64) {
            cases.back().out[reg] = value;
        } else if (line.rfind("GTE 0x", 0) == 0) {
            cases.back().commandText = line;
            const size_t open = line.find('(');
            // Fields inside the parentheses are ORed onto the section opcode; without parentheses,
            // the opcode stays bare.
            if (open != std::string::npos) cases.back().command = sectionOpcode | commandFields(line.substr(open + 1));
        }
    }
    return cases;
}

// Runs one case on a fresh CPU; returns the registers as read back.
void replay(const GteCase& c, u32 (&result)[64]) {
    auto cpu = std::make_unique<r3000::Cpu>();
    // Data registers are written before control registers, each through the same move path a COP2
    // transfer uses.
    for (u32 r = 0; r < 32; ++r) cpu->gteWriteData(r, c.in[r]);
    for (u32 r = 0; r < 32; ++r) cpu->gteWriteControl(r, c.in[32 + r]);
    // The command is masked to its low 25 bits before it runs.
    cpu->gteCommand(c.command & 0x1FFFFFF);
    for (u32 r = 0; r < 32; ++r) result[r] = cpu->gteReadData(r);
    for (u32 r = 0; r < 32; ++r) result[32 + r] = cpu->gteReadControl(r);
}

TEST(GteHardware, EveryRecordedCaseMatches) {
    const std::string path = std::string(ZT_DATA_DIR) + "/gte/gte_valid_0xc0ffee_50.log";
    const std::vector<GteCase> cases = loadCases(path);
    // An unreadable file yields no cases, so the count check also catches a missing log.
    ASSERT_EQ(cases.size(), 1150u) << "cannot read " << path;

    size_t matching = 0;
    std::map<std::string, int> failuresByCommand;
    for (const GteCase& c : cases) {
        u32 result[64];
        replay(c, result);
        std::string diff;
        for (int r = 0; r < 64; ++r) {
            if (result[r] == c.out[r]) continue;
            char text[96];
            // Index r & 31 names the register within its bank, so r = 40 prints as control 8.
            std::snprintf(text, sizeof text, "\n  r[%d] %s%d: got 0x%08x want 0x%08x", r, r < 32 ? "data " : "control ",
                          r & 31, result[r], c.out[r]);
            diff += text;
        }
        if (diff.empty()) {
            ++matching;
        } else {
            // Failures are tallied per command name for the summary printed after the loop.
            ++failuresByCommand[c.name];
            ADD_FAILURE() << "case " << c.number << " " << c.commandText << diff;
        }
    }
    std::printf("GTE hardware replay: %zu of %zu cases match\n", matching, cases.size());
    for (const auto& [command, count] : failuresByCommand) std::printf("  %s: %d mismatches\n", command.c_str(), count);
    EXPECT_EQ(matching, cases.size());
}

}  // namespace
