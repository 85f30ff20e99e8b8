// The real Zorbo2-Server program started for a test, its output in a temporary folder.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/udp_socket.h"
#include "tests/support/run_program.h"

namespace testsupport {

// A free UDP port on 127.0.0.1, for a program the test starts next. It is taken below the
// system's range for ports chosen on binding port 0, which any socket of any process could be
// given before the program binds it; the system chooses there only when nothing below is free.
inline std::uint16_t freePort() {
    unsigned low = 32768;  // the first of that range
    if (std::FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(f, "%u", &low) != 1) low = 32768;
        std::fclose(f);
    }
    if (low > 16384) {
        std::mt19937 pick(std::random_device{}());
        std::uniform_int_distribution<unsigned> below(low / 2, low - 1);
        for (int tries = 0; tries < 200; ++tries) {
            zt::UdpSocket s;
            if (s.open() && s.bind(std::uint16_t(below(pick)), zt::loopbackAddress())) return s.localPort();
        }
    }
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

    // Waits (bounded, 30 s) until standard output contains `text`; false at once when the
    // program ended without it.
    bool waitForOutput(const std::string& text) {
        for (int i = 0; i < 3000; ++i) {
            const bool ended = reap();
            if (out().find(text) != std::string::npos) return true;
            if (ended) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Waits (bounded, 30 s) for the exit; the exit code, or -1 when it did not end in time.
    int waitExit() {
        for (int i = 0; i < 3000; ++i) {
            if (reap()) return exitCode_;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    void interrupt() { kill(pid_, SIGINT); }

private:
    // True once the program has ended (its exit code kept).
    bool reap() {
        int status = 0;
        if (!exited_ && pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return exited_;
    }

    std::filesystem::path dir_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
};

}  // namespace testsupport
