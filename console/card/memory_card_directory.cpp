// The card directory: names, block chains and the wildcard search.
#include <cstring>

#include "console/card/card_entry.h"
#include "console/card/memory_card.h"

namespace psx {

namespace {

// '*' matches the rest of any name, '?' any one character but not the end.
bool nameMatches(std::string_view pattern, std::string_view name) {
    std::size_t i = 0;
    for (; i < pattern.size(); ++i) {
        if (pattern[i] == '*') return true;
        if (i >= name.size()) return false;
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return i == name.size();
}

}  // namespace

i32 MemoryCard::findFile(const std::string& name) const {
    for (i32 index = 1; index <= kCardDirectoryEnd; ++index) {
        const u8* entry = frame(static_cast<u32>(index));
        if (entry[0] == kCardBlockFirst && card_entry::name(entry) == name) return index;
    }
    return 0;
}

std::vector<i32> MemoryCard::blockChain(i32 firstIndex) const {
    // At most 15 entries, so a chain whose links run in a circle still ends.
    std::vector<i32> chain;
    i32 index = firstIndex;
    while (index >= 1 && index <= kCardDirectoryEnd && chain.size() < static_cast<std::size_t>(kCardDirectoryEnd)) {
        chain.push_back(index);
        const u8* entry = frame(static_cast<u32>(index));
        const u16 next = card_entry::next(entry);
        if (next == kCardNoNextBlock) break;
        index = next + 1;
    }
    return chain;
}

i32 MemoryCard::scanDirectory(i32 fromIndex, CardFileInfo& out) {
    for (i32 index = fromIndex < 1 ? 1 : fromIndex; index <= kCardDirectoryEnd; ++index) {
        const u8* entry = frame(static_cast<u32>(index));
        if (entry[0] != kCardBlockFirst || !nameMatches(searchPattern, card_entry::name(entry))) continue;
        searchIndex = index;
        std::memset(out.name, 0, sizeof out.name);
        std::memcpy(out.name, entry + card_entry::kNameOffset, kCardNameLength);
        out.size = card_entry::size(entry);
        out.index = index;
        return index;
    }
    searchIndex = kCardDirectoryEnd;
    return 0;
}

i32 MemoryCard::firstFile(const std::string& pattern, CardFileInfo& out) {
    searchPattern = pattern;
    return scanDirectory(1, out);
}

i32 MemoryCard::nextFile(CardFileInfo& out) {
    // searchIndex may come from a save state: no arithmetic on values past the end.
    if (searchIndex >= kCardDirectoryEnd) {
        searchIndex = kCardDirectoryEnd;
        return 0;
    }
    return scanDirectory(searchIndex + 1, out);
}

}  // namespace psx
