// The records that cross the seams start at the values the objects expect.
#include <gtest/gtest.h>

#include "contracts/run_timer_service.h"
#include "contracts/screen_vertex.h"
#include "contracts/toast.h"
#include "contracts/tracked_player.h"
#include "contracts/world_camera.h"

namespace {

TEST(ServiceRecords, WorldCameraStartsAtTheGamesDefaults) {
    const WorldCamera camera;
    EXPECT_EQ(camera.rotation[0], 4096.0f);
    EXPECT_EQ(camera.rotation[4], 4096.0f);
    EXPECT_EQ(camera.rotation[8], 4096.0f);
    EXPECT_EQ(camera.rotation[1], 0.0f);
    EXPECT_EQ(camera.projectionDistance, 288.0f);
    EXPECT_EQ(camera.screenOffsetX, 256.0f);
    EXPECT_EQ(camera.screenOffsetY, 120.0f);
    EXPECT_EQ(camera.farDistance, 1e9f);
    EXPECT_FALSE(camera.valid);
}

TEST(ServiceRecords, UiColourDividesComponentsBy255) {
    struct Case {
        int r, g, b;
        float fr, fg, fb;
    };
    const Case cases[] = {
        {0, 0, 0, 0.0f, 0.0f, 0.0f},
        {255, 255, 255, 1.0f, 1.0f, 1.0f},
        {255, 176, 80, 1.0f, 176 / 255.0f, 80 / 255.0f},
    };
    for (const Case& c : cases) {
        const UiColour colour = UiColour::fromBytes(c.r, c.g, c.b);
        EXPECT_FLOAT_EQ(colour.r, c.fr);
        EXPECT_FLOAT_EQ(colour.g, c.fg);
        EXPECT_FLOAT_EQ(colour.b, c.fb);
    }
}

TEST(ServiceRecords, NoneLevelsAre255) {
    EXPECT_EQ(RunEvent{}.level, 255);
    EXPECT_EQ(TrackedPlayer{}.level, 255);
    EXPECT_EQ(TrackedPlayer{}.lastRunLevel, 255);
    EXPECT_EQ(ScreenVertex{}.key, 0u);
    EXPECT_EQ(kUnlocatedVertexKey, 0x4000000000000000ull);
}

}  // namespace
