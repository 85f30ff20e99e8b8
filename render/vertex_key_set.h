// Level vertex keys: a hash set for probes, and a sorted copy for finding the offsets that carry a
// point onto some level vertex.
#pragma once
#include <array>
#include <span>
#include <unordered_set>
#include <vector>

#include "console/types.h"

// Key of a level position: 20 bits an axis, offset by 0x40000.
inline u64 levelVertexKey(i64 x, i64 y, i64 z) {
    const auto field = [](i64 v) { return static_cast<u64>(v + 0x40000) & 0xFFFFF; };
    return field(x) << 40 | field(y) << 20 | field(z);
}

// Keys at or above this never denote level vertices.
inline constexpr u64 kNoLevelVertex = 0x4000000000000000ull;

using Offset3 = std::array<i64, 3>;

class VertexKeySet {
public:
    void insert(u64 key);
    bool contains(u64 key) const { return keys_.count(key) != 0; }
    std::size_t size() const { return keys_.size(); }
    void clear();

    // Appends every offset O with centre - radius <= O <= centre + radius and O = residue mod 16
    // on each axis for which point + O has a key. radius below 2^19.
    void offsetsTo(const std::array<i32, 3>& point, const Offset3& centre, i64 radius,
                   const std::array<int, 3>& residue, std::vector<Offset3>& out) const;

private:
    std::unordered_set<u64> keys_;
    mutable std::vector<u64> sorted_;
    mutable bool dirty_ = false;
};

// The first offset in x, then y, then z order within centre +- radius (candidates congruent to
// each axis's most common residue mod 16) that leaves at most a third of up to 24 samples of
// the run off the level. Runs under 4 vertices never fit.
bool searchRunOffset(const VertexKeySet& keys, std::span<const std::array<i32, 3>> run, const Offset3& centre,
                     i64 radius, Offset3& out);
