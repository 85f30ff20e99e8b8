// The game's camera as the native world draws with it.
#pragma once

struct WorldCamera {
    float position[3] = {0.0f, 0.0f, 0.0f};  // level units
    float rotation[9] = {4096.0f, 0.0f, 0.0f, 0.0f, 4096.0f, 0.0f, 0.0f, 0.0f, 4096.0f};  // row by row, 4096 = 1.0
    float projectionDistance = 288.0f;
    float screenOffsetX = 256.0f;  // screen centre in console pixels
    float screenOffsetY = 120.0f;
    float farDistance = 1e9f;
    bool valid = false;
};
