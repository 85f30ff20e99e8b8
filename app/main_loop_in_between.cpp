// The main loop's in-between picture: what the schedule is told each iteration, and the
// "--capture-mid" capture.
#include <cstdio>
#include <vector>

#include "app/main_loop.h"
#include "app/png_file.h"

namespace {

constexpr std::uint64_t kCaptureMidFrames = 600;  // frames a capture waits for an in-between picture

}  // namespace

zt::InBetweenView MainLoop::inBetweenView(bool paced) {
    zt::InBetweenView view;
    view.smooth = s_.options.smooth;
    view.renderer = s_.renderer != nullptr;
    view.glPictureOn = glPictureOn_;
    view.captureMid = s_.launch.captureMid;
    view.paced = paced;
    view.refreshRate = refreshRate_;
    view.frame = s_.machine.frameCount;
    view.pacedPosition = static_cast<double>(view.frame) + pacer_.framesDue(s_.window.time(), view.frame);
    return view;
}

// True when the run ends here: the capture was taken, or no in-between picture came in time.
bool MainLoop::captureInBetweenDue(LoopEnd& end) {
    const unsigned long long frame = s_.launch.captureFrame;
    // At a fraction of 0.002 or less the in-between picture is the newest real one.
    if (inBetween_.drawn || s_.launch.smoothT <= zt::InBetweenSchedule::kSkipBelow) {
        end = captureInBetween();
        return true;
    }
    if (s_.machine.frameCount < s_.launch.captureFrame + kCaptureMidFrames) return false;
    std::fprintf(stderr, "no in-between picture could be made within %llu frames of frame %llu: %s\n",
                 static_cast<unsigned long long>(kCaptureMidFrames), frame, inBetween_.reason().c_str());
    end = LoopEnd::CaptureFailed;
    return true;
}

LoopEnd MainLoop::captureInBetween() {
    const psx::Gpu& gpu = s_.machine.gpu;
    std::vector<std::uint32_t> real, mid;
    int width = 0, height = 0;
    s_.renderer->readPixels(gpu, real, width, height, false);
    if (inBetween_.drawn) {
        s_.renderer->readPixels(gpu, mid, width, height, true);
    } else {
        mid = real;
    }
    std::size_t differing = 0;
    for (std::size_t i = 0; i < mid.size() && i < real.size(); ++i) {
        if (((mid[i] ^ real[i]) & 0x00FFFFFFu) != 0) ++differing;
    }
    std::printf("[smooth] in-between picture differs from the real one in %zu of %zu pixels\n", differing, mid.size());
    const unsigned long long frame = s_.machine.frameCount;
    const std::string& path = s_.launch.capturePath;
    std::string error;
    if (!writePngFile(path, mid, width, height, error)) {
        std::fprintf(stderr, "capture of frame %llu not written: %s\n", frame, error.c_str());
        return LoopEnd::CaptureFailed;
    }
    std::printf("captured frame %llu to %s (%dx%d)\n", frame, path.c_str(), width, height);
    std::fflush(stdout);
    return LoopEnd::Captured;
}
