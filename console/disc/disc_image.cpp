// Writing the built disc out as an ISO image (2048-byte sectors) for outside readers.
#include <system_error>

#include "console/disc/virtual_disc.h"

namespace psx {

bool VirtualDisc::writeIsoImage(const std::string& path, std::string& error) {
    if (sectorCount == 0) {
        error = "no disc is mounted";
        return false;
    }
    const std::string part = path + ".part";
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        error = "cannot write " + part;
        return false;
    }
    std::vector<u8> raw(kRawSectorSize);
    for (u32 lba = 0; lba < sectorCount && out; ++lba) {
        readSector(lba, raw.data());
        out.write(reinterpret_cast<const char*>(raw.data() + kRawUserDataOffset), kSectorSize);
    }
    out.close();
    std::error_code ignored;
    if (out.fail()) {
        error = "cannot write " + part;
        std::filesystem::remove(part, ignored);
        return false;
    }
    std::error_code renamed;
    std::filesystem::rename(part, path, renamed);
    if (renamed) {
        error = "cannot replace " + path + ": " + renamed.message();
        std::filesystem::remove(part, ignored);
        return false;
    }
    return true;
}

}  // namespace psx
