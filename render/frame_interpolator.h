// FrameInterpolator: keeps the draw records of the last two complete game pictures, pairs
// their triangles and labels by looks and plausible motion, and moves the newer picture's
// records a fraction of the way back for an in-between picture. Pure C++, no OpenGL.
#pragma once
#include <string>
#include <vector>

#include "console/gpu/gpu.h"
#include "console/types.h"
#include "contracts/match_stats.h"

// One closed picture's records.
struct CapturedFrame {
    std::vector<psx::GpuCmd> items;       // in GPU order, without uploads and display starts
    std::vector<std::string> labelTexts;  // the frame's label records index into these
    i32 displayX = 0;
    i32 displayY = 0;
    i32 displayWidth = 0;
    i32 displayHeight = 0;
    bool noUploads = true;  // no upload arrived while the frame was collected
};

// Motion of vertices 0, 1, 2 from the newer picture back to the older one, display-relative.
struct TriangleMotion {
    float dx0 = 0.0f, dy0 = 0.0f, dx1 = 0.0f, dy1 = 0.0f, dx2 = 0.0f, dy2 = 0.0f;
    float dx(int k) const { return k == 0 ? dx0 : k == 1 ? dx1 : dx2; }
    float dy(int k) const { return k == 0 ? dy0 : k == 1 ? dy1 : dy2; }
    void set(int k, float x, float y) {
        (k == 0 ? dx0 : k == 1 ? dx1 : dx2) = x;
        (k == 0 ? dy0 : k == 1 ? dy1 : dy2) = y;
    }
};

struct LabelMotion {
    float position = 0.0f;  // index of the label record in current.items
    float dx = 0.0f;
    float dy = 0.0f;
};

struct MatchCandidate {
    float cost = 0.0f;
    u32 current = 0;
    u32 previous = 0;
    TriangleMotion motion;
};

struct KeptMatch {
    u32 current = 0;
    TriangleMotion motion;
    float cost = 0.0f;
    u8 kept = 1;  // cleared when a consistency round drops it
};

// Key of a display-relative position at 1/16 pixel, with an optional semi-transparency bit.
u64 spotKey(float x, float y, bool semi);
// Hash of the looks of a record: records with equal keys may be paired.
u64 appearanceKey(const psx::GpuCmd& record);
// Largest Manhattan edge length of a triangle record.
float primitiveSize(const psx::GpuCmd& record);

class FrameInterpolator {
public:
    static constexpr std::size_t kMaxCollected = 200000;
    static constexpr float kLargestMotion = 80.0f;
    static constexpr float kLargestSemiMotion = 40.0f;
    static constexpr float kSemiSpread = 4.0f;

    // Forgets every frame; the margin stays.
    void reset();
    // Collects the GPU's records; true when a display start closed a frame during this call.
    bool addCommands(const std::vector<psx::GpuCmd>& drawList, const std::vector<std::string>& labelTexts);
    bool inBetweenPossible() const;
    // The first test of inBetweenPossible that fails, "" when all hold.
    std::string noInBetweenReason() const;
    // Pairs current with previous and derives every triangle's motion.
    void match();
    // The current records moved t of the way back (t = 0 current, 1 previous). `outStats` may be null.
    void makePicture(float t, std::vector<psx::GpuCmd>& items, std::vector<std::string>& texts,
                     MatchStats* outStats);

    // ---- fields ----
    float margin = 0.35f;
    CapturedFrame collecting;
    CapturedFrame current;
    CapturedFrame previous;
    bool matched = false;
    std::vector<TriangleMotion> velocities;
    std::vector<u8> moved;
    std::vector<LabelMotion> labelMotions;
    MatchStats stats;
    bool hasPrevious = false;
    bool flipSeen = false;
    bool hasCurrent = false;
    u32 lastMarkerVblank = 0;
    i32 period = 0;
    std::vector<KeptMatch> keptMatches;  // of the last match, dropped ones included

private:
    void matchLabels();
    void pairTriangles();
    void checkConsistency();
    void deriveVelocities();
};
