// Starting a helper program (the curl program of the server's directory announcer).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zt {

// Runs the program argv[0] (looked up on PATH) with the arguments argv[1..] exactly as
// given (no command interpreter, so no text is ever parsed by a shell), writes `input` to
// its standard input through a pipe, closes the pipe and waits for the program to end.
// Returns the program's exit code (0..255), 128 + the signal number when a signal ended
// it, or -1 when it could not be started. A program that exits without reading its input
// never ends the caller: SIGPIPE is ignored in this process (EPIPE is just an error here).
int runWithInput(const std::vector<std::string>& argv, const std::string& input);

// Starts `path` (looked up on PATH when `searchPath`) with the arguments `argv` (argv[0]
// included) exactly as given, no command interpreter, with default signal dispositions and no
// blocked signals. `input` becomes its standard input (the null device when -1), `output` its
// standard output (this program's when -1). The process id, or -1 when it could not start.
int spawnWithDescriptors(const std::string& path, const std::vector<std::string>& argv, int input, int output,
                         bool searchPath);
// Waits for the process `pid` to end: its exit code (0..255), 128 + the signal number when a
// signal ended it, or -1.
int waitForExit(int pid);
// Makes a write to a pipe whose reader has gone fail with an error instead of ending the
// process (SIGPIPE ignored). Safe to call more than once.
void ignoreBrokenPipes();

// Ctrl+C (SIGINT) and SIGTERM set a flag instead of ending the process; a wait in progress
// (UdpSocket::waitReadable) returns early. stopRequested() reads the flag.
void installStopSignals();
bool stopRequested();

// Starts the program file `path` with the arguments `argv` (argv[0] included) exactly as
// given: no command interpreter, no search on PATH, no wait for it. The new program gets this
// process's environment and current directory, default signal dispositions, an empty signal
// mask, and only descriptors 0-2, each as this program received it at start. No zombie is
// left behind. False when the program could not be started.
bool spawnDetached(const std::string& path, const std::vector<std::string>& argv);

// Notes which of descriptors 0-2 were open when the program started; spawnDetached closes
// the others in the new program. Only the first call counts; the session log calls it
// before it points closed standard descriptors at the log.
void rememberStandardDescriptors();

// The full path of `program` in the first folder of PATH that holds it as an executable file;
// empty when none does.
std::string findOnPath(std::string_view program);
// The null device's path ("/dev/null"; "NUL" on Windows).
const char* nullDevicePath();

}  // namespace zt
