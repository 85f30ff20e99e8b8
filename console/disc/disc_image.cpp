// Writing the built disc out as an ISO image (2048-byte sectors) for outside readers.
#include <system_error>

#include "console/disc/virtual_disc.h"

namespace psx {

namespace {

// Why `path` may not be written over, or empty when it is missing or a regular file. A
// symbolic link is refused too: neither it nor the file it names is replaced.
std::string notReplaceable(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
    switch (status.type()) {
        case std::filesystem::file_type::not_found:
        case std::filesystem::file_type::regular: return {};
        case std::filesystem::file_type::symlink: return "it is a symbolic link";
        case std::filesystem::file_type::directory: return "it is a folder";
        case std::filesystem::file_type::fifo: return "it is a FIFO";
        case std::filesystem::file_type::block:
        case std::filesystem::file_type::character: return "it is a device";
        case std::filesystem::file_type::socket: return "it is a socket";
        default: return ec ? ec.message() : "it is not a regular file";
    }
}

}  // namespace

bool VirtualDisc::writeIsoImage(const std::string& path, std::string& error) {
    if (sectorCount == 0) {
        error = "no disc is mounted";
        return false;
    }
    const std::string part = path + ".part";
    for (const std::string& name : {path, part}) {
        const std::string why = notReplaceable(name);
        if (!why.empty()) {
            error = (name == path ? "cannot replace " : "cannot write ") + name + ": " + why;
            return false;
        }
    }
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
