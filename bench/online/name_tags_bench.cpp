// OnlineSession::placeNameTags on 20,000 captured vertices with 8 puppets.
// Goal: under 1 ms per frame.
#include <benchmark/benchmark.h>

#include "console/machine/platform.h"
#include "console/machine/release.h"
#include "online/online_session.h"

namespace {

void addRun(psx::ProjectedVertexList& list, u32 count, i32 scale, i32 tag, float x) {
    for (u32 n = 0; n < count; ++n) {
        psx::ProjectedVertex v;
        // Slots 0, 2 and 4 carry the low 16 bits of scale and slot 5 carries the tag. Positions
        // repeat over a 13 by 17 pixel patch starting at (x, 100).
        v.control[0] = v.control[2] = v.control[4] = scale & 0xFFFF;
        v.control[5] = tag;
        v.screenX = x + float(n % 13);
        v.screenY = 100.0f + float(n % 17);
        v.sz = 100.0f;
        list.push_back(v);
    }
}

void BM_PlaceNameTags(benchmark::State& state) {
    psx::Platform machine;
    OnlineSession session(machine);
    session.nameTagOpacity = 50;
    psx::ProjectedVertexList frame;
    // 16,000 vertices with tag 0 plus 8 runs of 500 make the 20,000.
    addRun(frame, 16000, 4096, 0, 150);
    for (u8 slot = 0; slot < 8; ++slot) {
        Puppet& p = session.puppets[slot];
        p.name = "PLAYER";
        p.hasColumnLengths = true;
        for (double& l : p.columnLengths) l = 4096.0 + 16.0 * (slot + 1);
        // Each puppet's run uses the scale its column lengths hold, 4096 + 16 per slot number, and
        // a tag of slot + 1. The runs are 30 pixels apart.
        addRun(frame, 500, 4096 + 16 * (slot + 1), slot + 1, 20.0f + 30.0f * slot);
    }
    for (auto _ : state) {
        // The input and both outputs are reset on each iteration so every call starts from the
        // same state.
        session.captured = frame;
        machine.gpu.labels.clear();
        machine.gpu.remoteVertexKeys.clear();
        benchmark::DoNotOptimize(session.placeNameTags());
    }
}
BENCHMARK(BM_PlaceNameTags)->Unit(benchmark::kMicrosecond);

}  // namespace
