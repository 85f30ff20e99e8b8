// FrameInterpolator: collecting the GPU's records into frames and the tests for a pair.
#include "render/frame_interpolator.h"

// Only margin survives a reset; every frame, flag, period and match result goes back to its
// default.
void FrameInterpolator::reset() {
    const float keptMargin = margin;
    *this = FrameInterpolator();
    margin = keptMargin;
}

bool FrameInterpolator::addCommands(const std::vector<psx::GpuCmd>& drawList,
                                    const std::vector<std::string>& labelTexts) {
    // flipSeen reports only this call's display starts, so inBetweenPossible is false again after
    // a call that closes no frame.
    flipSeen = false;
    for (const psx::GpuCmd& record : drawList) {
        switch (record.kind) {
            case psx::GpuCmdKind::kUpload:
                collecting.noUploads = false;
                break;
            case psx::GpuCmdKind::kLabel: {
                // The label text is copied into the frame's own list, and the record's index is
                // rewritten to point there, so the frame stays readable after the caller clears
                // its lists. An index past the caller's list gives an empty text.
                collecting.labelTexts.push_back(record.index < labelTexts.size() ? labelTexts[record.index]
                                                                                 : std::string());
                psx::GpuCmd copy = record;
                copy.index = static_cast<u32>(collecting.labelTexts.size() - 1);
                collecting.items.push_back(copy);
                break;
            }
            case psx::GpuCmdKind::kDisplayStart:
                collecting.displayX = record.rect.x;
                collecting.displayY = record.rect.y;
                collecting.displayWidth = record.rect.width;
                collecting.displayHeight = record.rect.height;
                if (hasCurrent) {
                    previous = std::move(current);
                    hasPrevious = true;
                    // A display start carries the vblank count in rectColor. Its u32 difference to
                    // the last one is the period; for example, 1200 then 1202 gives 2.
                    period = static_cast<i32>(record.rectColor - lastMarkerVblank);
                }
                current = std::move(collecting);
                collecting = CapturedFrame();
                flipSeen = true;
                hasCurrent = true;
                matched = false;
                lastMarkerVblank = record.rectColor;
                break;
            default:
                collecting.items.push_back(record);
                break;
        }
    }
    // A runaway list is dropped rather than kept growing.
    if (collecting.items.size() > kMaxCollected) collecting = CapturedFrame();
    return flipSeen;
}

bool FrameInterpolator::inBetweenPossible() const { return noInBetweenReason().empty(); }

std::string FrameInterpolator::noInBetweenReason() const {
    if (!flipSeen) return "no flip";
    if (!hasPrevious) return "first frame";
    if (!previous.noUploads) return "previous frame has uploads";
    if (!current.noUploads) return "frame has uploads";
    // A negative period becomes a huge u32 and reads as "period 3 or more", so only a period of
    // exactly 2 passes.
    const u32 gap = static_cast<u32>(period);
    if (gap < 2) return "period 1";
    if (gap > 2) return "period 3 or more";
    // Only the display size must match. A moved display origin is allowed, since all motion is
    // measured display-relative.
    if (current.displayWidth != previous.displayWidth || current.displayHeight != previous.displayHeight) {
        return "display size changed";
    }
    return "";
}
