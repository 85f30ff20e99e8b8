// A colour of the menus and the overlay: three components 0 to 1.
#pragma once

struct UiColour {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;

    constexpr UiColour() = default;
    // From 0..255 components.
    constexpr UiColour(int red, int green, int blue) : r(red / 255.0f), g(green / 255.0f), b(blue / 255.0f) {}
    static constexpr UiColour fromBytes(int red, int green, int blue) { return UiColour(red, green, blue); }
};
