// Started by the restart tests: writes what it received to the file named by the environment
// variable ZT_PROBE_OUT, through a temporary file, so a reader sees it whole or not at all.
//   arg <text>   one line per argument, argv[0] included
//   cwd <path>
//   env <entry>  one line per environment entry
//   fd <n>       one line per open descriptor
//   sigblk / sigign: the blocked and ignored signal masks from /proc/self/status
// Texts are written with their bytes escaped as \xx for anything outside printable ASCII.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

void put(std::FILE* f, const char* label, const std::string& text) {
    std::fprintf(f, "%s ", label);
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7F || c == '\\')
            std::fprintf(f, "\\%02x", c);
        else
            std::fputc(c, f);
    }
    std::fputc('\n', f);
}

}  // namespace

int main(int argc, char** argv) {
    const char* out = std::getenv("ZT_PROBE_OUT");
    if (!out) return 64;
    // Descriptors first, before this program opens any of its own.
    std::string fds;
    for (int fd = 0; fd < 1024; ++fd)
        if (::fcntl(fd, F_GETFD) != -1) fds += std::to_string(fd) + " ";
    const std::string part = std::string(out) + ".part";
    std::FILE* f = std::fopen(part.c_str(), "w");
    if (!f) return 65;
    for (int i = 0; i < argc; ++i) put(f, "arg", argv[i]);
    char cwd[4096];
    put(f, "cwd", ::getcwd(cwd, sizeof cwd) ? cwd : "?");
    for (char** e = environ; *e; ++e) put(f, "env", *e);
    put(f, "fds", fds);
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, "SigBlk:", 7) == 0 || std::strncmp(line, "SigIgn:", 7) == 0) {
                line[std::strcspn(line, "\n")] = 0;
                put(f, "sig", line);
            }
        }
        std::fclose(status);
    }
    std::fclose(f);
    return std::rename(part.c_str(), out) == 0 ? 0 : 66;
}
