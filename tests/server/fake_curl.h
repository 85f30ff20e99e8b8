// A stand-in for the curl program: a shell script in a temporary folder that records its
// arguments and standard input per call and exits with a chosen code. It contacts nothing.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Flushes and reads from the start, then seeks to the end so that later writes to the stream go
// after the text already there.
inline std::string readAll(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fseek(f, 0, SEEK_END);
    return text;
}

class FakeCurl {
public:
    FakeCurl() {
        char tmpl[] = "/tmp/zt-fake-curl-XXXXXX";
        // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder.
        dir_ = mkdtemp(tmpl);
        std::filesystem::create_directories(dir_ / "bin");
        std::filesystem::create_directories(dir_ / "empty");
        const std::string d = dir_.string();
        std::ofstream script(dir_ / "bin" / "curl");
        // The script sets its own PATH so that sleep and cat come from the system folders and not
        // from a PATH the test has changed. Calls are numbered through the count file and written
        // to call.N. The body is left unread while the ignore flag exists. The exit code comes
        // from the code file, 0 when it is missing.
        script << "#!/bin/sh\n"
                  "PATH=/usr/bin:/bin\n"
                  "d='" << d << "'\n"
                  "i=0\n"
                  "while [ -f \"$d/sleep\" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
                  "n=$(cat \"$d/count\" 2>/dev/null || echo 0); n=$((n+1)); echo $n > \"$d/count\"\n"
                  "{ printf 'args:'; for a in \"$@\"; do printf ' %s' \"$a\"; done; printf '\\n'\n"
                  "  if [ ! -f \"$d/ignore\" ]; then printf 'body: '; cat; printf '\\n'; fi\n"
                  "} > \"$d/call.$n\"\n"
                  "exit $(cat \"$d/code\" 2>/dev/null || echo 0)\n";
        script.close();
        // The script must be executable for a PATH lookup to run it.
        std::filesystem::permissions(dir_ / "bin" / "curl", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        // PATH is read once, here, so path() builds on the PATH at construction even after
        // installOnPath or a test has replaced it.
        originalPath_ = path ? path : "/usr/bin:/bin";
    }
    ~FakeCurl() {
        std::error_code ec;
        // The error_code overload reports a failure in ec instead of throwing from the destructor.
        std::filesystem::remove_all(dir_, ec);
    }

    std::string binDir() const { return (dir_ / "bin").string(); }
    std::string emptyDir() const { return (dir_ / "empty").string(); }
    // PATH with the fake first, for a child's environment or for this process.
    std::string path() const { return binDir() + ":" + originalPath_; }
    void installOnPath() const { setenv("PATH", path().c_str(), 1); }

    void setExitCode(int code) { std::ofstream(dir_ / "code") << code << "\n"; }
    void setSleep(bool on) { flag("sleep", on); }
    void setIgnoreInput(bool on) { flag("ignore", on); }

    // "args: ...\nbody: ...\n" of every call so far, in order.
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        // Counting stops at the first missing number, so calls come back in the order the script
        // numbered them, starting at 1.
        for (int n = 1; std::filesystem::exists(dir_ / ("call." + std::to_string(n))); ++n)
            out.push_back(readFile(dir_ / ("call." + std::to_string(n))));
        return out;
    }

private:
    // Only whether the file exists matters to the script; its content is never read.
    void flag(const char* name, bool on) {
        if (on)
            std::ofstream(dir_ / name) << "1\n";
        else
            std::filesystem::remove(dir_ / name);
    }
    std::filesystem::path dir_;
    std::string originalPath_;
};
