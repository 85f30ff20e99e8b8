// A colour of the menus and the overlay: three components 0 to 1.
#pragma once

struct UiColour {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;

    // From 0..255 components.
    static constexpr UiColour fromBytes(int red, int green, int blue) {
        return UiColour{red / 255.0f, green / 255.0f, blue / 255.0f};
    }
};
