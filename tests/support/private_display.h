// An X server of the test's own (Xvfb), so that no other program's windows come, go or take
// the input focus on its display. DISPLAY names it while the object lives.
#pragma once
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace testsupport {

class PrivateDisplay {
public:
    PrivateDisplay() {
        if (const char* old = std::getenv("DISPLAY")) {
            hadDisplay_ = true;
            oldDisplay_ = old;
        }
        // Xvfb writes the number of the display it took, and a line end, once it accepts clients.
        const std::string numberFile = folder_.str("display");
        pid_ = startChild({"/bin/sh", "-c", "exec Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>" + numberFile},
                          {});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string number;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string text = slurp(numberFile);
            if (!text.empty() && text.back() == '\n') {
                number = text.substr(0, text.size() - 1);
                break;
            }
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (number.empty()) {
            problem_ = "Xvfb did not start (scripts/install-deps.sh installs it)";
            return;
        }
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    ~PrivateDisplay() {
        if (hadDisplay_) {
            ::setenv("DISPLAY", oldDisplay_.c_str(), 1);
        } else {
            ::unsetenv("DISPLAY");
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Empty when the display is there.
    const std::string& problem() const { return problem_; }

private:
    TempFolder folder_{"zt-display"};
    pid_t pid_ = -1;
    bool hadDisplay_ = false;
    std::string oldDisplay_, problem_;
};

}  // namespace testsupport
