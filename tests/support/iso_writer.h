// A small ISO 9660 writer for tests: a volume descriptor and directories laid out record by
// record, so that tests can build discs no mastering program would (hostile names, extents
// past the end, huge directories, many files on one extent).
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

struct IsoRecord {
    std::string name;  // as stored, e.g. "FILE.BIN;1"
    std::uint32_t sector = 0;
    std::uint32_t size = 0;
    bool directory = false;
};

class IsoWriter {
public:
    static constexpr std::uint32_t kSector = 2048;

    explicit IsoWriter(std::uint32_t sectors) : bytes_(static_cast<std::size_t>(sectors) * kSector, 0) {}

    // Primary volume descriptor at sector 16 with the root directory's extent.
    void volume(std::uint32_t rootSector, std::uint32_t rootSize) {
        unsigned char* p = at(16);
        p[0] = 1;
        std::memcpy(p + 1, "CD001", 5);
        p[6] = 1;
        put32(p + 158, rootSector);
        put32(p + 166, rootSize);
        unsigned char* end = at(17);
        end[0] = 255;
        std::memcpy(end + 1, "CD001", 5);
    }

    // Writes the directory's records (after "." and "..") from `sector` on; a record never
    // crosses a sector boundary. Returns the bytes used, rounded up to whole sectors.
    std::uint32_t directory(std::uint32_t sector, const std::vector<IsoRecord>& records) {
        std::vector<IsoRecord> all{{std::string(1, '\0'), sector, kSector, true},
                                   {std::string(1, '\1'), sector, kSector, true}};
        all.insert(all.end(), records.begin(), records.end());
        std::size_t offset = static_cast<std::size_t>(sector) * kSector;
        for (const IsoRecord& r : all) {
            const std::size_t length = (33 + r.name.size() + 1) & ~std::size_t{1};
            if (offset % kSector + length > kSector) offset = (offset / kSector + 1) * kSector;
            grow(offset + length);
            unsigned char* p = bytes_.data() + offset;
            p[0] = static_cast<unsigned char>(length);
            put32(p + 2, r.sector);
            put32(p + 10, r.size);
            p[25] = r.directory ? 2 : 0;
            p[32] = static_cast<unsigned char>(r.name.size());
            std::memcpy(p + 33, r.name.data(), r.name.size());
            offset += length;
        }
        const std::size_t used = offset - static_cast<std::size_t>(sector) * kSector;
        return static_cast<std::uint32_t>((used + kSector - 1) / kSector * kSector);
    }

    void file(std::uint32_t sector, const std::vector<unsigned char>& data) {
        grow(static_cast<std::size_t>(sector) * kSector + data.size());
        if (!data.empty()) std::memcpy(at(sector), data.data(), data.size());
    }

    void resize(std::size_t size) { bytes_.resize(size, 0); }
    std::vector<unsigned char>& bytes() { return bytes_; }

    void save(const std::string& path) const {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    }

private:
    unsigned char* at(std::uint32_t sector) {
        grow((static_cast<std::size_t>(sector) + 1) * kSector);
        return bytes_.data() + static_cast<std::size_t>(sector) * kSector;
    }
    void grow(std::size_t size) {
        if (bytes_.size() < size) bytes_.resize((size + kSector - 1) / kSector * kSector, 0);
    }
    static void put32(unsigned char* p, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
    }

    std::vector<unsigned char> bytes_;
};

}  // namespace testsupport
