// Starting a helper program (the curl program of the server's directory announcer).
#pragma once
#include <string>
#include <vector>

namespace zt {

// Runs the program argv[0] (looked up on PATH) with the arguments argv[1..] exactly as
// given (no command interpreter, so no text is ever parsed by a shell), writes `input` to
// its standard input through a pipe, closes the pipe and waits for the program to end.
// Returns the program's exit code (0..255), 128 + the signal number when a signal ended
// it, or -1 when it could not be started. A program that exits without reading its input
// never ends the caller: SIGPIPE is ignored in this process (EPIPE is just an error here).
int runWithInput(const std::vector<std::string>& argv, const std::string& input);

// Makes a write to a pipe whose reader has gone fail with an error instead of ending the
// process (SIGPIPE ignored). Safe to call more than once.
void ignoreBrokenPipes();

// Ctrl+C (SIGINT) and SIGTERM set a flag instead of ending the process; a wait in progress
// (UdpSocket::waitReadable) returns early. stopRequested() reads the flag.
void installStopSignals();
bool stopRequested();

// The null device's path ("/dev/null"; "NUL" on Windows).
const char* nullDevicePath();

}  // namespace zt
