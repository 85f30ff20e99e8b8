// Records taken from the GTE for the renderers: precise screen positions, projected-vertex
// records and the register snapshot at a watched pc.
#include <algorithm>
#include <cstring>

#include "console/gte/gte.h"

namespace r3000 {

namespace {

// Bounds for the stored precise position; the top end stays just under 1024.
constexpr double kScreenMin = -1024.0;
constexpr double kScreenMax = 1023.99998;

}  // namespace

// Converts the 16.16 projected position to pixels and stores it under the packed SXY word. Then,
// if any capture list or a watched pc asks for it, it builds one ProjectedVertex holding the first
// eight control words and source vertex n. That same record goes to every interested receiver.
void Gte::capture(int n, i64 x, i64 y, u32 sxy, u32 sz) {
    const double fx = static_cast<double>(x) / 65536.0;
    const double fy = static_cast<double>(y) / 65536.0;
    if (psx::PreciseVertexMap* map = cpu.preciseVertices) {
        // Once the map passes kPreciseVertexLimit entries it is emptied wholesale, not trimmed. A
        // later vertex with the same SXY overwrites the earlier one.
        if (map->size() > kPreciseVertexLimit) map->clear();
        (*map)[sxy] = psx::PreciseVertex{static_cast<float>(std::clamp(fx, kScreenMin, kScreenMax)),
                                         static_cast<float>(std::clamp(fy, kScreenMin, kScreenMax)),
                                         static_cast<float>(sz)};
    }

    const u32* pcs = cpu.watchedVertexPcs;
    const bool watched = cpu.watchedVertex && pcs &&
                         (cpu.gtePc == pcs[0] || cpu.gtePc == pcs[1] || cpu.gtePc == pcs[2]);
    if (!cpu.captureA && !cpu.captureB && !watched) return;

    psx::ProjectedVertex record;
    for (int i = 0; i < 8; ++i) record.control[i] = static_cast<i32>(c[i]);
    record.screenX = static_cast<float>(fx);
    record.screenY = static_cast<float>(fy);
    record.sz = static_cast<float>(sz);
    record.vx = static_cast<i16>(d[kVxy0 + 2 * n]);
    record.vy = static_cast<i16>(d[kVxy0 + 2 * n] >> 16);
    record.vz = static_cast<i16>(d[kVz0 + 2 * n]);
    record.pc = cpu.gtePc;
    record.ofx = static_cast<i32>(c[kOfx]);
    record.ofy = static_cast<i32>(c[kOfy]);
    record.h = static_cast<u16>(c[kH]);
    if (cpu.captureA) cpu.captureA->push_back(record);
    if (cpu.captureB) cpu.captureB->push_back(record);
    if (watched) {
        *cpu.watchedVertex = record;
        ++cpu.watchedVertexHits;
    }
}

void Gte::recordWatchHit(Cpu& cpu) {
    // Only the first hit copies the general registers into gteWatchFirstRegs. Every hit appends
    // them all to gteSnapshot while it is below the word limit, so the last append can carry it
    // past the limit.
    if (cpu.gteWatchHits++ == 0) std::memcpy(cpu.gteWatchFirstRegs, cpu.gpr, sizeof cpu.gpr);
    if (cpu.gteSnapshot.size() < kSnapshotWordLimit)
        cpu.gteSnapshot.insert(cpu.gteSnapshot.end(), std::begin(cpu.gpr), std::end(cpu.gpr));
}

}  // namespace r3000
