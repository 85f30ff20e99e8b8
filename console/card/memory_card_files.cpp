// Card files by handle: open (and create), read, write, close, erase.
#include <algorithm>
#include <cstring>

#include "console/card/card_entry.h"
#include "console/card/memory_card.h"

namespace psx {

namespace {

// The low two bits are ignored, so 0xA0 to 0xA3 all count as free. erase leaves such values
// behind: 0x51 becomes 0xA1.
bool isFreeState(u8 state) { return (state & 0xFC) == kCardBlockFree; }

// Moves up to n bytes between the file's position and the host: copy(imageOffset, done, len).
// Never beyond the file's size or its chain, so a file never grows.
template <typename Copy>
i32 transfer(const MemoryCard& card, CardFileHandle& file, u32 n, Copy copy) {
    // The chain is rebuilt on each call. File block k lives at directory index chain[k], and its
    // data starts at index * 8192 in the image. For example, position 10000 in chain {3, 5} is
    // block 1 at offset 1808, which is image offset 5 * 8192 + 1808 = 42768.
    const std::vector<i32> chain = card.blockChain(file.first);
    u32 done = 0;
    while (done < n) {
        // Stopping at the size or at the end of the chain makes the return value smaller than n,
        // and 0 at the end of the file.
        if (file.position >= file.size || file.position / kCardBlockSize >= chain.size()) break;
        const u32 offset = file.position % kCardBlockSize;
        const u32 len = std::min({n - done, kCardBlockSize - offset, file.size - file.position});
        copy(static_cast<u32>(chain[file.position / kCardBlockSize]) * kCardBlockSize + offset, done, len);
        file.position += len;
        done += len;
    }
    return static_cast<i32>(done);
}

}  // namespace

CardFileHandle* MemoryCard::openHandle(i32 handle) {
    if (handle < 0 || handle >= kCardHandleCount) return nullptr;
    CardFileHandle& file = handles[static_cast<std::size_t>(handle)];
    return file.open ? &file : nullptr;
}

i32 MemoryCard::open(const std::string& name, u32 flags) {
    if (!isFormatted()) return -1;
    i32 first = findFile(name);
    if (first == 0) {
        // The block count is in bits 16 and up, so flags below 0x10000 would ask for zero blocks.
        // For example, 0x00020200 creates two blocks.
        if ((flags & kCardOpenCreate) == 0 || flags < 0x10000 || name.size() > kCardNameLength) return -1;
        const u32 blocks = flags >> 16;
        std::vector<i32> chosen;
        // Free entries are taken from the lowest index up.
        for (i32 index = 1; index <= kCardDirectoryEnd && chosen.size() < blocks; ++index)
            if (isFreeState(frame(static_cast<u32>(index))[0])) chosen.push_back(index);
        // Nothing is written until enough free entries are found, so a failed create leaves the
        // directory as it was.
        if (chosen.size() < blocks) return -1;
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            u8* entry = frame(static_cast<u32>(chosen[k]));
            const bool last = k + 1 == chosen.size();
            std::memset(entry, 0, kCardFrameSize);
            entry[0] = k == 0 ? kCardBlockFirst : last ? kCardBlockLast : kCardBlockMiddle;
            if (k == 0) {
                card_entry::setSize(entry, blocks * kCardBlockSize);
                std::memcpy(entry + card_entry::kNameOffset, name.data(), name.size());
            }
            // The next field holds the following entry's index minus one, and blockChain adds the
            // one back. For chosen {2, 4}, entry 2 stores 3.
            card_entry::setNext(entry, last ? kCardNoNextBlock : static_cast<u16>(chosen[k + 1] - 1));
            card_entry::sealChecksum(entry);
            // The directory index also picks the data block: index 2 clears image bytes 16384 to
            // 24575.
            std::memset(image.data() + static_cast<std::size_t>(chosen[k]) * kCardBlockSize, 0, kCardBlockSize);
        }
        first = chosen.front();
    }
    // The handle is the lowest closed slot, or -1 when all 16 are open. The size comes from the
    // directory entry. A handle is writable only with kCardOpenWrite, even for a file this call
    // just created.
    for (i32 slot = 0; slot < kCardHandleCount; ++slot) {
        CardFileHandle& file = handles[static_cast<std::size_t>(slot)];
        if (file.open) continue;
        file = CardFileHandle{1, first, 0, card_entry::size(frame(static_cast<u32>(first))),
                              static_cast<u8>((flags & kCardOpenWrite) != 0)};
        return slot;
    }
    return -1;
}

i32 MemoryCard::read(i32 handle, u8* buffer, u32 n) {
    CardFileHandle* file = openHandle(handle);
    if (file == nullptr) return -1;
    return transfer(*this, *file, n, [&](u32 offset, u32 done, u32 len) {
        std::memcpy(buffer + done, image.data() + offset, len);
    });
}

i32 MemoryCard::write(i32 handle, const u8* data, u32 n) {
    CardFileHandle* file = openHandle(handle);
    if (file == nullptr || !file->writable) return -1;
    return transfer(*this, *file, n, [&](u32 offset, u32 done, u32 len) {
        std::memcpy(image.data() + offset, data + done, len);
    });
}

// The slot is reset before the image is written to the card file. Whatever save returns, close
// returns the handle.
i32 MemoryCard::close(i32 handle) {
    CardFileHandle* file = openHandle(handle);
    if (file == nullptr) return -1;
    *file = CardFileHandle{};
    save();
    return handle;
}

bool MemoryCard::erase(const std::string& name) {
    const i32 first = findFile(name);
    if (first == 0) return false;
    for (i32 index : blockChain(first)) {
        u8* entry = frame(static_cast<u32>(index));
        // Only the state byte and checksum change; the data blocks keep their bytes.
        entry[0] = static_cast<u8>(kCardBlockFree | (entry[0] & 3));
        card_entry::sealChecksum(entry);
    }
    save();
    return true;
}

}  // namespace psx
