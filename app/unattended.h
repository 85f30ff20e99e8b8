// What the command line asks of an unattended run at given frames: the state save, pokes,
// level requests, the menu script with its pictures, and the picture series.
#pragma once
#include <cstdint>
#include <string>

#include "app/command_line.h"
#include "console/machine/platform.h"

class InGameMenuService;
class RunTimerService;
class StateKeeper;

// Reads the window's back buffer (width x height) and writes it as a PNG with alpha 255,
// rows from the top. False with the reason when nothing was written.
bool saveWindowPicture(const std::string& path, int width, int height, std::string& error);

// A guest address that a poke may write: RAM, scratchpad, BIOS or the I/O window.
bool pokeAddressMapped(psx::Platform& machine, std::uint32_t address);

class UnattendedRun {
public:
    enum class Step { GoOn, End };

    explicit UnattendedRun(LaunchOptions& launch) : launch_(launch) {}

    // "--save-state-at": saves and ends the run once its frame is reached.
    Step saveStateAt(psx::Platform& machine, StateKeeper& states);
    // The pokes and level requests whose frames are reached, each once.
    void writePokes(psx::Platform& machine);
    void passLevelRequests(psx::Platform& machine, RunTimerService* runTimer);
    // The next menu-script step when one is due; "exit" ends the run.
    Step menuScript(psx::Platform& machine, InGameMenuService* menu, double now);
    // With the menu drawn: the pending menu picture.
    void saveMenuPicture(int width, int height);
    // After the picture, before the swap: the next picture of "--record"; End when complete
    // or when a picture could not be written.
    Step record(psx::Platform& machine, int width, int height);
    // At the end of the loop: what was asked and never written, on standard error.
    void reportUnwritten();

    // Something the run was asked to write was not written: the run ends with code 2.
    bool failed() const { return failed_; }

private:
    LaunchOptions& launch_;
    std::size_t nextStep_ = 0;
    double stepWaitUntil_ = 0.0;
    std::string pendingMenuPicture_;
    std::uint64_t nextRecordFrame_ = 0;
    std::uint64_t recordIndex_ = 0;
    bool failed_ = false;
};
