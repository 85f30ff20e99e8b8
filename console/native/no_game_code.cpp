// The game's translation when the build has none.
#include "console/native/native.h"

namespace psx {

const NativeEntry kNativeEntries[] = {{0, nullptr}};
const u32 kNativeEntryCount = 0;

const NativeTable& gameNativeTable() {
    static const u8 noDigest[32] = {};
    static const NativeTable table{kNativeEntries, 0, 0, 0, noDigest};
    return table;
}

}  // namespace psx
