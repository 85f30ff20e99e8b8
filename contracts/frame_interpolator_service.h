// The in-between matcher: collects the game's pictures and makes pictures between two of them.
#pragma once
#include <string>
#include <vector>

#include "contracts/match_stats.h"
#include "console/gpu/gpu.h"

class FrameInterpolatorService {
public:
    virtual ~FrameInterpolatorService() = default;

    float margin = 0.35f;  // growth margin; ZT2_GROW replaces it

    // Adds the GPU's records to the frame being collected; true when a display flip was seen.
    virtual bool addCommands(const std::vector<psx::GpuCmd>& drawList, const std::vector<std::string>& labelTexts) = 0;
    // Forgets all frames, keeping the margin.
    virtual void reset() = 0;
    virtual bool inBetweenPossible() const = 0;
    // The first failing test of inBetweenPossible; empty when all pass.
    virtual std::string noInBetweenReason() const = 0;
    // The vertical-blank count stamped into the display start of the newest picture.
    virtual u32 flipStamp() const = 0;
    // t = 0 the newest picture, 1 the one before. `stats` may be null.
    virtual void makePicture(float t, std::vector<psx::GpuCmd>& commands, std::vector<std::string>& labels,
                             MatchStats* stats) = 0;
};
