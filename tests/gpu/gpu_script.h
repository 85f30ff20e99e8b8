// Helpers for GPU tests: GP0 word builders and VRAM pictures drawn as character rows.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "console/gpu/gpu.h"

namespace gputest {

inline u32 xy(int x, int y) { return (static_cast<u32>(y) & 0x7FF) << 16 | (static_cast<u32>(x) & 0x7FF); }
inline u32 rgb(u32 r, u32 g, u32 b) { return r | g << 8 | b << 16; }
inline u32 command(u32 op, u32 color = 0) { return op << 24 | (color & 0xFFFFFF); }
// A VRAM pixel from 5-bit components.
inline u16 px(u32 r, u32 g, u32 b, bool mask = false) {
    return static_cast<u16>(r | g << 5 | b << 10 | (mask ? 0x8000 : 0));
}

inline void feed(psx::Gpu& gpu, std::initializer_list<u32> words) {
    for (u32 w : words) gpu.writeGp0(w);
}
inline void feed(psx::Gpu& gpu, const std::vector<u32>& words) {
    for (u32 w : words) gpu.writeGp0(w);
}

// Writes raw pixels (bit 15 included) into a VRAM rectangle through a CPU transfer.
inline void upload(psx::Gpu& gpu, int x, int y, int width, int height, const std::vector<u16>& pixels) {
    gpu.writeGp0(0xA0000000);
    gpu.writeGp0(xy(x, y));
    gpu.writeGp0(xy(width, height));
    for (std::size_t i = 0; i < pixels.size(); i += 2) {
        const u32 high = i + 1 < pixels.size() ? pixels[i + 1] : 0;
        gpu.writeGp0(pixels[i] | high << 16);
    }
}

using Legend = std::map<char, u16>;

// The block at (x0, y0) must equal `rows`, each character standing for a pixel of `legend`.
inline ::testing::AssertionResult vramMatches(const psx::Gpu& gpu, int x0, int y0, const std::vector<std::string>& rows,
                                              const Legend& legend) {
    bool same = true;
    std::string actual;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (std::size_t column = 0; column < rows[row].size(); ++column) {
            const u16 value = gpu.pixel(static_cast<u32>(x0) + static_cast<u32>(column),
                                        static_cast<u32>(y0) + static_cast<u32>(row));
            char shown = '?';
            for (const auto& [symbol, pixel] : legend) {
                if (pixel == value) shown = symbol;
            }
            if (legend.at(rows[row][column]) != value) same = false;
            actual += shown;
        }
        actual += '\n';
    }
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "VRAM block at (" << x0 << ", " << y0 << ") is\n" << actual;
}

}  // namespace gputest
