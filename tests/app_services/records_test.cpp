// The colours that cross the seams, made from 8-bit components.
#include <gtest/gtest.h>

#include "contracts/ui_colour.h"

namespace {

// Covers black, white and one mixed colour; 176 / 255.0f is computed in float, and EXPECT_FLOAT_EQ
// allows a few units in the last place.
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

}  // namespace
