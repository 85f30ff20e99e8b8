// The offset search of the world camera over the level vertex keys.
#include <algorithm>

#include "render/vertex_key_set.h"

namespace {

// Each key field is 20 bits wide, so all window arithmetic below is done modulo 2^20 = 1048576.
constexpr i64 kFieldRange = 1 << 20;

// Both helpers give a non-negative remainder even for negative input: wrap(-1) = 1048575 and
// mod16(-3) = 13.
i64 wrap(i64 value) { return ((value % kFieldRange) + kFieldRange) % kFieldRange; }
i64 mod16(i64 value) { return ((value % 16) + 16) % 16; }

}  // namespace

void VertexKeySet::insert(u64 key) {
    // Only a key that is really new marks the sorted copy stale, so inserting a duplicate does not
    // force a re-sort.
    if (keys_.insert(key).second) dirty_ = true;
}

void VertexKeySet::clear() {
    keys_.clear();
    sorted_.clear();
    dirty_ = false;
}

void VertexKeySet::offsetsTo(const std::array<i32, 3>& point, const Offset3& centre, i64 radius,
                             const std::array<int, 3>& residue, std::vector<Offset3>& out) const {
    // The sorted copy is rebuilt lazily on the first query after inserts; both members are mutable
    // so that this const method can do it.
    if (dirty_) {
        sorted_.assign(keys_.begin(), keys_.end());
        std::sort(sorted_.begin(), sorted_.end());
        dirty_ = false;
    }
    std::array<i64, 3> start{};
    // This is the key field of the window's low corner, point + centre - radius, with the same
    // 0x40000 bias that levelVertexKey adds.
    for (int a = 0; a < 3; ++a) start[a] = wrap(point[a] + centre[a] - radius + 0x40000);
    const i64 width = 2 * radius;
    // Offset on one axis for a key field, or -1 when outside the window.
    const auto delta = [&](int axis, i64 field) {
        // Forward distance from the window start, taken modulo the field range, so a window that
        // wraps still works: with start 1048570 and field 5, d is 11.
        const i64 d = wrap(field - start[axis]);
        return d <= width ? d : -1;
    };
    const auto scan = [&](i64 lowX, i64 highX) {
        // The x field sits in bits 40 and up, so the sorted keys are ordered by x first, and
        // lower_bound on lowX << 40 finds the first key whose x field is lowX or more.
        auto it = std::lower_bound(sorted_.begin(), sorted_.end(), static_cast<u64>(lowX) << 40);
        for (; it != sorted_.end() && static_cast<i64>(*it >> 40) <= highX; ++it) {
            const i64 dx = delta(0, static_cast<i64>(*it >> 40));
            const i64 dy = delta(1, static_cast<i64>((*it >> 20) & 0xFFFFF));
            const i64 dz = delta(2, static_cast<i64>(*it & 0xFFFFF));
            if (dx < 0 || dy < 0 || dz < 0) continue;
            // The offset is rebuilt from the window corner, so point + offset lands exactly on
            // this key's position.
            const Offset3 offset{centre[0] - radius + dx, centre[1] - radius + dy, centre[2] - radius + dz};
            if (mod16(offset[0]) == residue[0] && mod16(offset[1]) == residue[1] && mod16(offset[2]) == residue[2])
                out.push_back(offset);
        }
    };
    // When the x window runs past the top of the field, it is scanned in two parts. With start
    // 1048570 and width 20, the scans cover 1048570..1048575 and then 0..14.
    if (start[0] + width < kFieldRange) {
        scan(start[0], start[0] + width);
    } else {
        scan(start[0], kFieldRange - 1);
        scan(0, start[0] + width - kFieldRange);
    }
}

bool searchRunOffset(const VertexKeySet& keys, std::span<const std::array<i32, 3>> run, const Offset3& centre,
                     i64 radius, Offset3& out) {
    const std::size_t n = run.size();
    // Keeping radius below 2^19 makes the window at most 2^20 values wide, so two different
    // offsets can never share a wrapped field.
    if (n < 4 || radius < 0 || radius >= (1 << 19)) return false;
    std::array<int, 3> residue{};
    for (int axis = 0; axis < 3; ++axis) {
        int histogram[16] = {};
        // -v mod 16 is the residue an offset needs for v + offset to be a multiple of 16.
        // max_element settles ties on the lowest residue.
        for (const auto& v : run) ++histogram[(-static_cast<i64>(v[axis])) & 15];
        residue[axis] = static_cast<int>(std::max_element(histogram, histogram + 16) - histogram);
    }
    const std::size_t m = std::min<std::size_t>(n, 24);
    std::vector<std::array<i32, 3>> samples(m);
    // The samples are spread evenly over the run: with n = 100 and m = 24, sample 1 is run[4] and
    // sample 23 is run[95].
    for (std::size_t k = 0; k < m; ++k) samples[k] = run[k * n / m];
    // Up to a third of the samples may miss: 8 of 24, or 1 of 4.
    const std::size_t allowed = m / 3;
    // A fitting offset hits at least one of the first allowed + 1 samples.
    std::vector<Offset3> candidates;
    // An offset that misses at most `allowed` samples must hit one of the first allowed + 1
    // samples, so the candidates gathered here include every offset that fits.
    for (std::size_t k = 0; k <= allowed; ++k) keys.offsetsTo(samples[k], centre, radius, residue, candidates);
    // Arrays compare lexicographically, so sorting puts the candidates in x, then y, then z order,
    // and unique drops offsets found through several samples.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (const Offset3& o : candidates) {
        std::size_t misses = 0;
        for (const auto& s : samples) {
            // The count stops as soon as it passes `allowed`, because the candidate has already
            // failed.
            if (!keys.contains(levelVertexKey(s[0] + o[0], s[1] + o[1], s[2] + o[2])) && ++misses > allowed) break;
        }
        if (misses <= allowed) {
            out = o;
            return true;
        }
    }
    // When no candidate fits, `out` is left untouched.
    return false;
}
