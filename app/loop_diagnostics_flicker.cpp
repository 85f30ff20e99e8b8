// The flicker readback of the window (ZT2_FLICKER): the presented picture reduced to 128 x 72,
// its mean brightness and the pixels that turned black since the last one; the first eight
// windows with many such pixels are written as pictures.
#include <glad/gl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/loop_diagnostics.h"
#include "app/png_file.h"

// Takes one flicker readback per presented window picture. The caller runs it after the picture
// and menu are drawn and before the buffers are swapped. It does nothing while the menu is open,
// for an empty window, or before frame switches_.flickerFrom.
void LoopDiagnostics::pictureDrawn(int width, int height, bool menuOpen, bool inBetweenDrawn, float inBetweenFraction) {
    // The environment is read only on the first call. A missing or empty value leaves folder
    // empty, which turns the readback off for the rest of the run.
    if (!flicker_.checked) {
        flicker_.checked = true;
        flicker_.folder = environment_.text(env::kFlicker).value_or("");
    }
    if (flicker_.folder.empty() || menuOpen || width <= 0 || height <= 0) return;
    if (machine_.frameCount < switches_.flickerFrom) return;
    constexpr int kW = 128, kH = 72;
    // The 128 x 72 texture and its framebuffer are made on the first readback and kept in flicker_
    // for later calls. A framebuffer name of 0 means they are not made yet.
    if (flicker_.framebuffer == 0) {
        glGenTextures(1, &flicker_.texture);
        glBindTexture(GL_TEXTURE_2D, flicker_.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &flicker_.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, flicker_.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, flicker_.texture, 0);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, flicker_.framebuffer);
    glBlitFramebuffer(0, 0, width, height, 0, 0, kW, kH, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    std::vector<std::uint8_t>& small = flicker_.small;
    small.resize(static_cast<std::size_t>(kW) * kH * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, flicker_.framebuffer);
    // A row of 128 RGBA bytes is 512 bytes, so alignment 4 adds no padding and the read fills
    // exactly the 36864 bytes sized above.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, small.data());
    // Binding 0 here resets both the read and the draw binding, so the full-window read below
    // reads the window again and not the small texture.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    ++flicker_.presents;
    double sum = 0.0;
    int blackened = 0;
    // The mean brightness is each pixel's R, G, B average, averaged over all pixels. A pixel
    // counts as blackened when its RGB sum falls below 18 from above 90. For example, 40,40,40
    // (sum 120) turning into 5,5,5 (sum 15) counts.
    for (int i = 0; i < kW * kH; ++i) {
        const int rgb = small[i * 4] + small[i * 4 + 1] + small[i * 4 + 2];
        sum += rgb / 3.0;
        if (!flicker_.previous.empty()) {
            const int before = flicker_.previous[i * 4] + flicker_.previous[i * 4 + 1] + flicker_.previous[i * 4 + 2];
            if (rgb < 18 && before > 90) ++blackened;
        }
    }
    // The swap keeps this picture as the next call's previous one. small receives the old buffer
    // and is resized before its next use.
    std::swap(flicker_.previous, small);
    const double mean = sum / (kW * kH);
    std::printf(
        "[flicker] present %d frame %llu mean %.1f blackened %d mid %d tt %.3f nwNewest %d nwCur %d nwPrev %d "
        "midview %d farZ %.0f cam %.0f,%.0f,%.0f prevcam %.0f,%.0f,%.0f\n",
        flicker_.presents, static_cast<unsigned long long>(machine_.frameCount), mean, blackened,
        inBetweenDrawn ? 1 : 0, static_cast<double>(inBetweenFraction), 0, 0, 0, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    // Pictures are written only from the second readback on, when more than 60 of the 9216 small
    // pixels turned black, and at most eight of them: dark00 to dark07.
    if (flicker_.presents > 1 && blackened > 60 && flicker_.darkWritten < 8) {
        std::vector<std::uint32_t> window(static_cast<std::size_t>(width) * height);
        // GL returns rows bottom first, so the copy below flips them: row 0 of topFirst is row
        // height - 1 of window.
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, window.data());
        std::vector<std::uint32_t> topFirst(window.size());
        for (int row = 0; row < height; ++row) {
            std::copy_n(window.begin() + static_cast<std::ptrdiff_t>(height - 1 - row) * width, width,
                        topFirst.begin() + static_cast<std::ptrdiff_t>(row) * width);
        }
        char name[32];
        // darkWritten advances even when the write fails, so a failed picture still counts against
        // the eight.
        std::snprintf(name, sizeof name, "/dark%02d.png", flicker_.darkWritten++);
        // Errors from creating the folder are ignored here; a folder that cannot be made shows up
        // as the write error printed below.
        std::error_code ignored;
        std::filesystem::create_directories(flicker_.folder, ignored);
        std::string error;
        if (!writePngFile(flicker_.folder + name, topFirst, width, height, error)) {
            std::fprintf(stderr, "[flicker] %s\n", error.c_str());
        }
    }
}
