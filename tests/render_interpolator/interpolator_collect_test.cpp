// Collecting frames: the reasons why no in-between picture can be made, the runaway-list
// drop and label texts.
#include "tests/render_interpolator/interpolator_support.h"

namespace {

using namespace interptest;

// The only drawable command used here. It is reused wherever a frame needs content.
const psx::GpuCmd kTri = triangle({10, 10}, {20, 10}, {10, 20});

TEST(InterpolatorCollect, FirstFrameThenAPair) {
    FrameInterpolator f;
    // A frame is only closed by a display start, so addCommands returns false until one arrives.
    EXPECT_FALSE(f.addCommands({kTri}, {}));
    EXPECT_EQ(f.noInBetweenReason(), "no flip");
    EXPECT_TRUE(f.addCommands({displayStart(0, 0, 2)}, {}));
    EXPECT_FALSE(f.inBetweenPossible());
    EXPECT_EQ(f.noInBetweenReason(), "first frame");
    // The second frame closes at vblank 4, two vblanks after the first. With no uploads and an
    // unchanged size, an in-between picture becomes possible.
    EXPECT_TRUE(f.addCommands({kTri, displayStart(0, 240, 4)}, {}));
    EXPECT_TRUE(f.inBetweenPossible());
    EXPECT_EQ(f.noInBetweenReason(), "");
    // The display start itself is not stored as an item. It only supplies displayY for the closed
    // frame.
    EXPECT_EQ(f.current.items.size(), 1u);
    EXPECT_EQ(f.current.displayY, 240);
    EXPECT_EQ(f.previous.items.size(), 1u);
    EXPECT_FALSE(f.addCommands({kTri}, {}));
    EXPECT_EQ(f.noInBetweenReason(), "no flip");
}

struct ReasonCase {
    const char* name;
    bool uploadInFirst;
    bool uploadInSecond;
    u32 secondVblank;  // the first pair closes at 10
    u16 secondHeight;
    const char* reason;
};

// The table order follows the order of precedence. Uploads in the previous frame are checked
// before uploads in the current one, uploads before the period, and the period before the display
// size; "current upload" at vblank 13 and "period 3" at height 480 show this.
TEST(InterpolatorCollect, ReasonsInTheirOrder) {
    const ReasonCase cases[] = {
        {"both with uploads", true, true, 12, 240, "previous frame has uploads"},
        {"previous upload", true, false, 12, 240, "previous frame has uploads"},
        {"current upload", false, true, 13, 240, "frame has uploads"},
        {"same vblank", false, false, 10, 240, "period 1"},
        {"period 1", false, false, 11, 240, "period 1"},
        {"period 3", false, false, 13, 480, "period 3 or more"},
        {"backwards", false, false, 9, 240, "period 3 or more"},
        {"size", false, false, 12, 480, "display size changed"},
        {"fine", false, false, 12, 240, ""},
    };
    for (const ReasonCase& c : cases) {
        FrameInterpolator f;
        // An opening display start at vblank 8 makes the first collected frame close two vblanks
        // later, at 10.
        f.addCommands({displayStart(0, 0, 8)}, {});
        std::vector<psx::GpuCmd> first = {kTri};
        if (c.uploadInFirst) first.push_back(upload());
        first.push_back(displayStart(0, 240, 10));
        f.addCommands(first, {});
        std::vector<psx::GpuCmd> second = {kTri};
        if (c.uploadInSecond) second.push_back(upload());
        // Only the vblank and height vary here. Height 240 matches the earlier frames, so the
        // "fine" case passes every check.
        second.push_back(displayStart(0, 0, c.secondVblank, 320, c.secondHeight));
        EXPECT_TRUE(f.addCommands(second, {})) << c.name;
        EXPECT_EQ(f.noInBetweenReason(), c.reason) << c.name;
        EXPECT_EQ(f.inBetweenPossible(), std::string(c.reason).empty()) << c.name;
    }
}

TEST(InterpolatorCollect, UploadsAndDisplayStartsAreNotKept) {
    FrameInterpolator f;
    f.addCommands({kTri, upload(), kTri, displayStart(0, 0, 2)}, {});
    EXPECT_EQ(f.current.items.size(), 2u);
    // The closed frame remembers its upload, and the new collecting frame starts again with
    // noUploads true.
    EXPECT_FALSE(f.current.noUploads);
    EXPECT_TRUE(f.collecting.noUploads);
}

TEST(InterpolatorCollect, RunawayListIsDropped) {
    FrameInterpolator f;
    // One command more than kMaxCollected drops the whole collecting frame. The upload flag is
    // dropped too, and no frame is closed.
    std::vector<psx::GpuCmd> list(FrameInterpolator::kMaxCollected + 1, kTri);
    list.insert(list.begin(), upload());
    EXPECT_FALSE(f.addCommands(list, {}));
    EXPECT_TRUE(f.collecting.items.empty());
    EXPECT_TRUE(f.collecting.noUploads);
    // Exactly kMaxCollected commands are kept, so the limit itself is allowed.
    std::vector<psx::GpuCmd> full(FrameInterpolator::kMaxCollected, kTri);
    f.addCommands(full, {});
    EXPECT_EQ(f.collecting.items.size(), FrameInterpolator::kMaxCollected);
}

TEST(InterpolatorCollect, LabelTextsAreCopiedAndReindexed) {
    FrameInterpolator f;
    // The last label argument indexes the given texts. Index 7 is past the end and gives an empty
    // text, and each item's index is renumbered to its slot in labelTexts.
    f.addCommands({label(1, 1, 1), label(2, 2, 7), label(3, 3, 0)}, {"zero", "one"});
    ASSERT_EQ(f.collecting.labelTexts.size(), 3u);
    EXPECT_EQ(f.collecting.labelTexts[0], "one");
    EXPECT_EQ(f.collecting.labelTexts[1], "");
    EXPECT_EQ(f.collecting.labelTexts[2], "zero");
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(f.collecting.items[i].index, i);
}

TEST(InterpolatorCollect, ResetKeepsTheMargin) {
    FrameInterpolator f;
    f.margin = 0.8f;
    f.addCommands({kTri, displayStart(0, 0, 2)}, {});
    // reset clears the frames and the last marker vblank, but leaves the margin setting as it was.
    f.reset();
    EXPECT_FLOAT_EQ(f.margin, 0.8f);
    EXPECT_FALSE(f.hasCurrent);
    EXPECT_TRUE(f.current.items.empty());
    EXPECT_EQ(f.lastMarkerVblank, 0u);
}

}  // namespace
