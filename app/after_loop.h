// The work after the main loop: the GTE dump lines, the sound file, the hardware summary,
// and the exit code of the run.
#pragma once
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/environment.h"
#include "app/main_loop.h"
#include "console/machine/platform.h"

struct AfterLoop {
    psx::Platform& machine;
    const EnvironmentSwitches& switches;
    const std::vector<i16>& recording;
    LoopEnd end;
    const LaunchOptions& launch;
    const std::string& stopText;
    const psx::ProjectedVertexList* gteDump = nullptr;  // the vertices collected in the dump frame
    bool unattendedFailed = false;  // a state, recording or menu picture was not written
};

// Returns the exit code: 0, or 2 when an unattended run ended without writing the picture
// it was run for (a line on standard error says which).
int afterLoop(const AfterLoop& after);

// The CD-ROM's sector observer of ZT2_FRAMELOG: counts are the controller's; a change of the
// file being read prints a "[disc]" line.
psx::CdRom::SectorObserver makeDiscReadLog(psx::Platform& machine);
