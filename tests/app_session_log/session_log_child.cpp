// A program for the session-log tests: starts the log in argv[1] and writes a few lines and
// some standard output and error. argv[2] is a marker text logged as one line.
#include <cstdio>
#include <cstring>

#include "app/session_log.h"

int main(int argc, char** argv) {
    if (argc < 3) return 64;
    zt::startSessionLog(argv[1], "0.8.6");
    zt::sessionLog("marker %s", argv[2]);
    std::printf("printed to stdout\n");
    std::fflush(stdout);
    std::fprintf(stderr, "printed to stderr\n");
    // Exit code 3 tells the test that the log stayed off.
    return zt::zarerContext.sessionLogFile < 0 ? 3 : 0;
}
