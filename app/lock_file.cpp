// The lock file of an attended run: "running-<pid>.lock" with the last known state.
#include <filesystem>

#include "app/previous_session.h"
#include "app/session_log.h"
#include "app/zarer.h"
#include "platform/desktop.h"

namespace zt {

namespace {

// Copies the shared strings into local buffers before formatting. The write time is stamped before
// the file is created, so a failed create is retried only after the next refresh interval.
void writeLockFile() {
    ZarerContext& z = zarerContext;
    char phase[64], graphics[160], settings[256], online[64];
    z.phase.read(phase, sizeof phase);
    z.graphicsLine.read(graphics, sizeof graphics);
    z.settingsLine.read(settings, sizeof settings);
    z.onlineLine.read(online, sizeof online);
    const unsigned pc = z.guestPc.load();
    // The level is masked to one byte so that %02X prints two digits.
    const unsigned level = z.level.load() & 0xFF;
    const unsigned long long frame = z.frame.load();
    z.lastLockWrite = zarerNow();
    char text[700];
    std::size_t length = formatText(text, sizeof text,
                                    "version %s\nphase %s\nframe %llu, level %02X, guest pc %08X\ngraphics %s\nsettings %s\n",
                                    z.version, phase, frame, level, pc, graphics, settings);
    // The online line is appended only when that line is not empty.
    if (online[0]) length += formatText(text + length, sizeof text - length, "online %s", online);
    const int fd = createFileRaw(z.lockPath);
    if (fd < 0) return;
    writeRaw(fd, text, length);
    closeRaw(fd);
}

}  // namespace

void createLockFile() {
    ZarerContext& z = zarerContext;
    // A path that fills the buffer up to its last byte counts as too long. The path is then
    // cleared, which turns off refresh and removal.
    if (formatText(z.lockPath, sizeof z.lockPath, "%s/running-%lu.lock", z.folder, ownProcessId()) >=
        sizeof z.lockPath - 1) {
        z.lockPath[0] = 0;
        return;
    }
    writeLockFile();
}

void refreshLockFile() {
    ZarerContext& z = zarerContext;
    // Rewrites at most once every 2000 zarerNow units, and only while a lock path exists.
    if (!z.lockPath[0] || zarerNow() - z.lastLockWrite < 2000) return;
    writeLockFile();
}

void endSessionCleanly() {
    ZarerContext& z = zarerContext;
    z.watchdogRunning.store(false);
    // The watchdog stops in every case. The lock file is removed only when no zarer was written
    // and a path exists.
    if (z.zarerWritten.load() || !z.lockPath[0]) return;
    sessionLog("session ended cleanly");
    std::error_code ignored;
    std::filesystem::remove(z.lockPath, ignored);
    z.lockPath[0] = 0;
}

bool anyLockFileExists() {
    std::error_code error;
    // If the folder cannot be read, the loop does not run and the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator(zarerContext.folder, error)) {
        const std::string name = entry.path().filename().string();
        // 13 is the length of "running-" (8) plus ".lock" (5), so the prefix and the suffix cannot
        // overlap.
        if (name.size() >= 13 && name.rfind("running-", 0) == 0 && name.ends_with(".lock")) return true;
    }
    return false;
}

}  // namespace zt
