// The file window through zenity or kdialog, read through a pipe while the caller keeps drawing.
#include "platform/file_chooser.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dialog.h"
#include "platform/process.h"

namespace zt {

namespace {

// Cap on the bytes kept from the chooser's standard output; a longer answer is still read to the
// end, but the choice then reports unavailable.
constexpr std::size_t kAnswerMax = 65536;
// Poll timeout in milliseconds: while no output arrives, `whileWaiting` runs once per timeout,
// about 62 times a second.
constexpr int kPollMs = 16;
// Upper- and lower-case forms are listed separately, and this one list feeds both programs'
// filters.
constexpr const char* kPatterns = "*.cue *.bin *.iso *.img *.CUE *.BIN *.ISO *.IMG";

// Starts `program` with `argv`, its standard output into `out`; the child's pid or -1.
int startWithOutputPipe(const std::string& program, const std::vector<std::string>& argv, int& out) {
    int fds[2];
    // O_CLOEXEC keeps both ends out of programs started by exec unless they are passed on
    // explicitly.
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    // The parent's copy of the write end is closed right after spawning, whether or not the spawn
    // worked; otherwise the read loop would never see end-of-file when the child exits.
    const int pid = spawnWithDescriptors(program, argv, -1, fds[1], false);
    ::close(fds[1]);
    // On failure no descriptor stays open and `out` is left unchanged.
    if (pid < 0) {
        ::close(fds[0]);
        return -1;
    }
    out = fds[0];
    return pid;
}

}  // namespace

bool fileChooserAvailable() {
    // Makes the same checks chooseDiscImageFile makes before starting a program.
    return desktopDisplayPresent() && (!findOnPath("zenity").empty() || !findOnPath("kdialog").empty());
}

std::vector<std::string> fileChooserArguments(bool zenity, const std::string& initialFolder,
                                              unsigned long ownerWindow, const std::string& title) {
    // A non-empty folder gets a trailing slash, so "/games" becomes "/games/" and reads as a
    // folder to open rather than a file name; an empty folder passes through empty.
    const std::string folder = initialFolder.empty() || initialFolder.back() == '/' ? initialFolder : initialFolder + "/";
    std::vector<std::string> argv;
    if (zenity) {
        argv = {"zenity", "--file-selection", "--title=" + title, "--filename=" + folder,
                std::string("--file-filter=Disc images (*.cue *.bin *.iso *.img) | ") + kPatterns,
                "--file-filter=All files | *"};
    } else {
        argv = {"kdialog", "--title", title, "--getopenfilename", folder,
                std::string("Disc images (") + kPatterns + ")\nAll files (*)"};
    }
    // The owner window id goes last: zenity takes it as one --attach=ID argument, kdialog as two.
    if (ownerWindow != 0 && zenity) argv.push_back("--attach=" + std::to_string(ownerWindow));
    if (ownerWindow != 0 && !zenity) argv.insert(argv.end(), {"--attach", std::to_string(ownerWindow)});
    return argv;
}

FileChoice chooseDiscImageFile(const std::string& initialFolder, unsigned long ownerWindow, const std::string& title,
                               const std::function<void()>& whileWaiting) {
    FileChoice choice;
    if (!desktopDisplayPresent()) return choice;
    // zenity is preferred; kdialog is tried only when zenity is not on PATH.
    std::string program = findOnPath("zenity");
    const bool zenity = !program.empty();
    if (!zenity) program = findOnPath("kdialog");
    if (program.empty()) return choice;
    const std::vector<std::string> argv = fileChooserArguments(
        zenity, initialFolder, ownerWindow, title.empty() ? "Choose your Zorbo Tumbleroo 2 disc image" : title);
    int out = -1;
    const int pid = startWithOutputPipe(program, argv, out);
    if (pid < 0) return choice;

    std::string answer;
    bool tooLong = false;
    for (;;) {
        pollfd p{out, POLLIN, 0};
        const int ready = ::poll(&p, 1, kPollMs);
        // Poll failures other than an interrupted call end the loop; an interruption falls through
        // to the timeout branch and keeps waiting.
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) {
            if (whileWaiting) whileWaiting();
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::read(out, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read of zero means the child closed its output, normally by exiting, and ends the
        // loop.
        if (n <= 0) break;
        // Past kAnswerMax, chunks are still read and dropped, so the child never blocks on a full
        // pipe and can exit.
        if (answer.size() + static_cast<std::size_t>(n) > kAnswerMax) {
            tooLong = true;
        } else {
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(out);
    // The child is reaped even when the answer is discarded.
    const int code = waitForExit(pid);
    if (tooLong) return choice;
    if (code == 1) {
        choice.kind = FileChoice::kCancelled;
        return choice;
    }
    // Only the first line counts: "/games/disc.cue\n" gives "/games/disc.cue"; with no newline,
    // find returns npos and the whole answer is used.
    const std::size_t end = answer.find('\n');
    const std::string line = answer.substr(0, end);
    // Exit 0 with an empty first line, or any code besides 0 and 1, reports unavailable.
    if (code != 0 || line.empty()) return choice;
    choice.kind = FileChoice::kChosen;
    choice.path = line;
    return choice;
}

}  // namespace zt
