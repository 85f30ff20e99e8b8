// Disc-image extensions.
#include "ui/disc_image_path.h"

bool isDiscImagePath(std::string_view path) {
    if (path.size() < 4) return false;
    std::string_view tail = path.substr(path.size() - 4);
    char lower[4];
    for (int i = 0; i < 4; ++i) {
        const char c = tail[static_cast<size_t>(i)];
        // Only ASCII A-Z are lowered, into a four-byte copy, so "GAME.BIN" matches ".bin" and the
        // path itself is left unchanged.
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view ext(lower, 4);
    return ext == ".cue" || ext == ".bin" || ext == ".iso" || ext == ".img";
}
