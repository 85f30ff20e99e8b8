// The card image: format, checksums and the card file.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "console/card/card_entry.h"
#include "console/card/memory_card.h"
#include "platform/files.h"

namespace psx {

namespace {

// format marks frames 16 to 35 and fills frames 36 to 62 with 0xFF.
constexpr u32 kBrokenListFirst = 16;
constexpr u32 kBrokenListEnd = 36;
constexpr u32 kUnusedFramesEnd = 63;

}  // namespace

// sealChecksum stores this XOR in byte 127, so all 128 bytes of a sealed frame XOR to zero.
u8 frameChecksum(const u8* frame) {
    u8 sum = 0;
    for (u32 i = 0; i < kCardFrameSize - 1; ++i) sum ^= frame[i];
    return sum;
}

// The image is sized first because format writes through frame().
MemoryCard::MemoryCard() : image(kCardImageSize, 0) { format(); }

void MemoryCard::format() {
    // Clearing the whole image wipes every file's data, and the handle reset at the end keeps no
    // handle pointing into the old directory.
    std::fill(image.begin(), image.end(), u8{0});
    u8* header = frame(0);
    header[0] = 'M';
    header[1] = 'C';
    card_entry::sealChecksum(header);
    for (i32 index = 1; index <= kCardDirectoryEnd; ++index) {
        u8* entry = frame(static_cast<u32>(index));
        entry[0] = kCardBlockFree;
        card_entry::setNext(entry, kCardNoNextBlock);
        card_entry::sealChecksum(entry);
    }
    for (u32 f = kBrokenListFirst; f < kBrokenListEnd; ++f) {
        u8* entry = frame(f);
        std::memset(entry, 0xFF, 4);
        card_entry::setNext(entry, kCardNoNextBlock);
        card_entry::sealChecksum(entry);
    }
    // (63 - 36) * 128 = 3456 bytes, covering frames 36 through 62.
    std::memset(frame(kBrokenListEnd), 0xFF, (kUnusedFramesEnd - kBrokenListEnd) * kCardFrameSize);
    handles.fill(CardFileHandle{});
}

// Only the first two bytes are checked; open refuses any card without them.
bool MemoryCard::isFormatted() const { return image[0] == 'M' && image[1] == 'C'; }

bool MemoryCard::load() {
    namespace fs = std::filesystem;
    const auto fail = [this](CardFileState state, std::string why) {
        fileState = state;
        fileError = std::move(why);
        return false;
    };
    if (path.empty()) return fail(CardFileState::Missing, "no card file given");

    // Look before reading: whatever stands at the path is kept unless it is a card image.
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // not_found is checked before ec, so a missing path counts as Missing whatever ec holds.
    if (status.type() == fs::file_type::not_found) return fail(CardFileState::Missing, "no card file " + path);
    if (ec) return fail(CardFileState::Unusable, "cannot look at card file " + path + ": " + ec.message());
    if (!fs::is_regular_file(status)) return fail(CardFileState::Unusable, path + " is not a card file");
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return fail(CardFileState::Unusable, "cannot look at card file " + path + ": " + ec.message());
    const auto wrongSize = [&](std::uintmax_t bytes) {
        return fail(CardFileState::Unusable, "card file " + path + " has " + std::to_string(bytes) +
                                                 " bytes, not " + std::to_string(kCardImageSize) + " or " +
                                                 std::to_string(kCardHeaderedFileSize));
    };
    if (size != kCardImageSize && size != kCardHeaderedFileSize) return wrongSize(size);

    std::vector<u8> bytes;
    std::string error;
    if (!zt::readWholeFile(path, bytes, error)) return fail(CardFileState::Unusable, error);
    // The size is checked again in case the file changed between file_size and the read.
    if (bytes.size() != kCardImageSize && bytes.size() != kCardHeaderedFileSize) return wrongSize(bytes.size());
    // skip is 0 for a bare image or 3904 for the headered form, whose first 3904 bytes are
    // dropped.
    const std::size_t skip = bytes.size() - kCardImageSize;
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end(), image.begin());
    fileState = CardFileState::Loaded;
    fileError.clear();
    return true;
}

bool MemoryCard::save() {
    if (path.empty()) {
        fileError = "no card file given";
        return false;
    }
    // Only Unusable blocks writing. NotLoaded, Missing and Loaded all let the image replace or
    // create the file, and any failure text goes into fileError.
    if (fileState == CardFileState::Unusable) {
        fileError = "card file " + path + " could not be loaded; it is left as it is";
        return false;
    }
    return zt::replaceFileAtomically(path, image.data(), image.size(), fileError);
}

}  // namespace psx
