// psx::MemoryCard: the console's one memory card (port 1), held in memory as the raw
// 131072-byte card image and written back whole to its card file.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "console/types.h"

namespace psx {

inline constexpr u32 kCardFrameSize = 128;
inline constexpr u32 kCardFrameCount = 1024;
inline constexpr u32 kCardImageSize = kCardFrameSize * kCardFrameCount;  // 131072
inline constexpr u32 kCardBlockSize = 8192;
inline constexpr u32 kCardFileHeaderSize = 3904;  // skipped in the longer card file form
inline constexpr u32 kCardHeaderedFileSize = kCardFileHeaderSize + kCardImageSize;  // 134976
inline constexpr i32 kCardDirectoryEnd = 15;  // directory indices are 1..15
inline constexpr int kCardHandleCount = 16;

// Directory frame block states.
inline constexpr u8 kCardBlockFree = 0xA0;
inline constexpr u8 kCardBlockFirst = 0x51;
inline constexpr u8 kCardBlockMiddle = 0x52;
inline constexpr u8 kCardBlockLast = 0x53;
inline constexpr u16 kCardNoNextBlock = 0xFFFF;
inline constexpr u32 kCardNameLength = 20;

// Open flags of the BIOS file functions.
inline constexpr u32 kCardOpenWrite = 0x2;
inline constexpr u32 kCardOpenCreate = 0x200;

struct CardFileHandle {
    u8 open = 0;
    i32 first = 0;  // directory index of the file's first block
    u32 position = 0;
    u32 size = 0;  // bytes
    u8 writable = 0;
};

// One match of a directory search.
struct CardFileInfo {
    char name[kCardNameLength + 1] = {};  // the 20-byte name field and a terminator
    u32 size = 0;
    i32 index = 0;  // directory index 1..15
};

// What the last load found at the card file.
enum class CardFileState : u8 {
    NotLoaded,  // load has not run
    Loaded,
    Missing,   // no file (or no path): a new card file may be written
    Unusable,  // the file exists but is unreadable or of another size: it is never written over
};

// XOR of bytes 0-126 of a frame.
u8 frameChecksum(const u8* frame);

class MemoryCard {
public:
    MemoryCard();

    // Card file. load never changes the image on failure; fileState and fileError say why.
    // save writes the whole image through "<path>.part" and a rename; it refuses while the
    // last load found an unusable file, so that file is kept for the player.
    bool load();
    bool save();

    void format();
    bool isFormatted() const;

    // Directory.
    i32 findFile(const std::string& name) const;
    std::vector<i32> blockChain(i32 firstIndex) const;
    i32 firstFile(const std::string& pattern, CardFileInfo& out);
    i32 nextFile(CardFileInfo& out);

    // Files by handle 0..15.
    i32 open(const std::string& name, u32 flags);
    i32 read(i32 handle, u8* buffer, u32 n);
    i32 write(i32 handle, const u8* data, u32 n);
    i32 close(i32 handle);
    bool erase(const std::string& name);

    // Frame 0..1023 of the image.
    u8* frame(u32 index) { return image.data() + index * kCardFrameSize; }
    const u8* frame(u32 index) const { return image.data() + index * kCardFrameSize; }

    // ---- fields ----
    std::string path;
    bool newCard = true;
    std::vector<u8> image;  // always kCardImageSize bytes
    std::array<CardFileHandle, kCardHandleCount> handles{};
    std::string searchPattern;
    i32 searchIndex = 0;

    // Card file status, not part of the card: the result of the last load and the text
    // of the last failed load or save.
    CardFileState fileState = CardFileState::NotLoaded;
    std::string fileError;

private:
    i32 scanDirectory(i32 fromIndex, CardFileInfo& out);
    CardFileHandle* openHandle(i32 handle);
};

}  // namespace psx
