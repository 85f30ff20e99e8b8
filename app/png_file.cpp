// PNG encoding with stb_image_write into memory, then an atomic replace.
#include "app/png_file.h"

#include <stb/stb_image_write.h>

#include "platform/files.h"

namespace {

// stb_image_write calls this with each chunk of encoded bytes, and the vector given as context
// grows by that chunk.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

bool encodePng(const std::vector<std::uint32_t>& pixels, int width, int height, std::vector<unsigned char>& png,
               std::string& error) {
    png.clear();
    // The product is taken in size_t. Pixels beyond width x height are ignored.
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height) {
        error = "no picture to write";
        return false;
    }
    // There are 4 components per pixel and a row stride of width x 4 bytes, so each uint32 is read
    // as its four bytes in memory order.
    if (!stbi_write_png_to_func(appendBytes, &png, width, height, 4, pixels.data(), width * 4)) {
        error = "cannot encode the picture";
        return false;
    }
    return true;
}

bool writePngFile(const std::string& path, const std::vector<std::uint32_t>& pixels, int width, int height,
                  std::string& error) {
    std::vector<unsigned char> png;
    if (!encodePng(pixels, width, height, png, error)) {
        // The path is added to the encoder's message, e.g. "no picture to write to shot.png".
        error += " to " + path;
        return false;
    }
    // The file is replaced only after encoding succeeded, so a failed encode leaves any existing
    // file as it was.
    return zt::replaceFileAtomically(path, png.data(), png.size(), error);
}
