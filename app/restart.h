// Going back to the start menu, switching releases and finishing an update all start a new
// copy of the program with most of this run's arguments and end this one.
#pragma once
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace zt {

// True when the positional argument is a disc image that the run imports.
using DiscImageTest = std::function<bool(const std::string&)>;

// The new copy's arguments from this run's (argv[1..]): scripts, captures, the import and
// online starts are left out, "--lobby" and a non-empty `extra` are added. A positional disc
// image (by `isDiscImage`; by default an existing .cue/.bin/.iso/.img entry) is left out like
// "--import", so the new copy does not import it again.
std::vector<std::string> restartArguments(const std::vector<std::string>& arguments, const std::string& extra,
                                          const DiscImageTest& isDiscImage = {});

// The option names of each rule, for checks against the command line's option table;
// "--fake-player" (left out with a value that begins with a digit) is the only other rule.
std::span<const char* const> restartDropWithValueOptions();
std::span<const char* const> restartDropAloneOptions();
std::span<const char* const> restartKeepWithValueOptions();

// Starts the program file taken at start-up with restartArguments of argv[1..argc-1];
// true when the new process was created. `extra` may be null.
bool restartProgram(int argc, char** argv, const char* extra);

}  // namespace zt
