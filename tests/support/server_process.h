// The real Zorbo2-Server program started for a test, its output in a temporary folder.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/udp_socket.h"
#include "tests/support/run_program.h"

namespace testsupport {

// A free UDP port on 127.0.0.1 (bound and released).
inline std::uint16_t freePort() {
    zt::UdpSocket s;
    EXPECT_TRUE(s.open() && s.bind(0, zt::loopbackAddress()));
    return s.localPort();
}

class ServerProcess {
public:
    ServerProcess(const std::vector<std::string>& args, const std::string& path = "") {
        char tmpl[] = "/tmp/zt-server-run-XXXXXX";
        dir_ = mkdtemp(tmpl);
        std::vector<std::string> argv = {std::string(ZT_BUILD_DIR) + "/Zorbo2-Server"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        std::vector<std::string> env = {"PATH=" + (path.empty() ? std::string("/usr/bin:/bin") : path)};
        std::vector<char*> cenv;
        for (auto& e : env) cenv.push_back(e.data());
        cenv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, (dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, (dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_EQ(posix_spawn(&pid_, cargv[0], &fa, nullptr, cargv.data(), cenv.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
    }
    ~ServerProcess() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string out() const { return slurp(dir_ / "out"); }
    std::string err() const { return slurp(dir_ / "err"); }

    // Waits (bounded) until standard output contains `text`.
    bool waitForOutput(const std::string& text) {
        for (int i = 0; i < 1000; ++i) {
            if (out().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Waits (bounded) for the exit; the exit code, or -1 when it did not end in time.
    int waitExit() {
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    void interrupt() { kill(pid_, SIGINT); }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

}  // namespace testsupport
