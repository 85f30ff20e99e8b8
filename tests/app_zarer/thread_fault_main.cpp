// A program that fails on a thread other than the main one, for the zarer tests: the fatal
// handlers installed as the game installs them (startSessionLog), then a thread started
// through platform/thread.h fails. Usage: zarer_thread_fault FOLDER MODE, MODE one of
// "overflow" (the guest thread's 256 MiB stack runs out), "worker" (an invalid write on a
// worker with the default stack), "detached" (the same on a detached thread).
#include <cstdio>
#include <cstring>

#include "app/session_log.h"
#include "console/native/native.h"
#include "platform/fatal.h"
#include "platform/thread.h"

namespace {

// Never reached: the stack ends first.
volatile int deepest = 1 << 30;

// Each call keeps a page of its own on the stack until the stack ends.
__attribute__((noinline)) int deepenTheStack(volatile char* previous, int depth) {
    volatile char page[4096];
    page[0] = char(previous ? previous[0] + 1 : 0);
    page[4095] = char(depth);
    if (depth >= deepest) return page[4095];
    return deepenTheStack(page, depth + 1) + page[4095];
}

__attribute__((noinline)) void failOnTheWorker() { zt::writeToAddressZero(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    zt::startSessionLog(argv[1], "0.0.0-test");
    const char* mode = argv[2];
    if (std::strcmp(mode, "overflow") == 0) {
        zt::StackThread guest;
        if (!guest.start(psx::kGuestThreadStack, [] { deepenTheStack(nullptr, 0); })) return 4;
        guest.join();
    } else if (std::strcmp(mode, "worker") == 0) {
        zt::StackThread worker;
        if (!worker.start([] { failOnTheWorker(); })) return 4;
        worker.join();
    } else if (std::strcmp(mode, "detached") == 0) {
        if (!zt::startDetachedThread([] { failOnTheWorker(); })) return 4;
        zt::sleepMilliseconds(20000);
    } else {
        return 2;
    }
    return 0;  // the thread came back: the test fails on this code
}
