// The in-between matcher of render/ behind its seam; the margin is handed over at each call.
#include <memory>

#include "app/services/registry.h"
#include "contracts/frame_interpolator_service.h"
#include "render/frame_interpolator.h"

namespace {

// Every call is forwarded to the one owned matcher, and flipStamp reports its last marker vblank.
class FrameInterpolatorAdapter final : public FrameInterpolatorService {
public:
    bool addCommands(const std::vector<psx::GpuCmd>& drawList, const std::vector<std::string>& labelTexts) override {
        return interpolator_.addCommands(drawList, labelTexts);
    }
    void reset() override { interpolator_.reset(); }
    bool inBetweenPossible() const override { return interpolator_.inBetweenPossible(); }
    std::string noInBetweenReason() const override { return interpolator_.noInBetweenReason(); }
    u32 flipStamp() const override { return interpolator_.lastMarkerVblank; }
    void makePicture(float t, std::vector<psx::GpuCmd>& commands, std::vector<std::string>& labels,
                     MatchStats* stats) override {
        // The margin is copied in before each picture, so a change to the service's margin takes
        // effect on the next picture. reset leaves it as it is.
        interpolator_.margin = margin;
        interpolator_.makePicture(t, commands, labels, stats);
    }

private:
    FrameInterpolator interpolator_;
};

}  // namespace

std::unique_ptr<FrameInterpolatorService> makeFrameInterpolator() {
    return std::make_unique<FrameInterpolatorAdapter>();
}
