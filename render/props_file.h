// The props file "props.txt": crate, wall and box lines.
#pragma once
#include <string>
#include <vector>

#include "console/types.h"

struct BoxPlacement {
    i32 level = 0;  // 0..255
    float x = 0, z = 0, bottom = 0;
    float scale = 1;
    i32 bounceSpeed = 1200000;
    std::string modelName = "Bp10";
};

struct CratePlacement {
    i32 level = 0;
    float x = 0, y = 0, z = 0;  // game units, y up
    i32 subtype = 0;            // 0..63
    u32 object = 0;             // guest object made for it, 0 none
    bool gone = false;          // destroyed or not makeable until the level or player changes
    float spawnX = 0, spawnY = 0, spawnZ = 0;
};

// The 24 built-in crates of level 0x1E.
std::vector<CratePlacement> defaultCratePlacements();

struct PropsFileContents {
    std::vector<BoxPlacement> boxes;
    std::vector<CratePlacement> crates;
    // "props.txt:<line>: <reason>" for every line, or word of a line, that adds nothing.
    std::vector<std::string> messages;
};

// Most crate placements a file can give (the placement index must fit the tag's low half).
inline constexpr size_t kMaxCratePlacements = 65535;

// Reads the file's text; every physical line is one line, "#" starts a comment.
PropsFileContents readPropsText(const std::string& text);
